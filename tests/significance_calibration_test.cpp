// The p-value on generated tables: where no gene depends on another, the
// share of pairs below a level stays at or below that level (within
// sampling error) over several seeds; and planted pairs of graded strength
// reach a Bonferroni-like 1e-8 in proportion to their strength.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "significance/p_value.h"
#include "significance_tables.h"

namespace {

struct NullCase {
    const char* what;
    bool single_cell;
    size_t samples;
};

// Every pair of `genes` generated genes, each pair's joint counts counted
// straight from the binned values: how many fall below 1e-2, 1e-3, 1e-4.
void count_null_pairs(const NullCase& c, uint64_t seed, size_t genes, uint64_t& pairs, uint64_t below[3])
{
    const SignificanceTables tables = make_significance_tables(static_cast<uint32_t>(c.samples));
    Random random(seed);
    std::vector<BinnedGene> table;
    for (size_t g = 0; g < genes; ++g) {
        std::vector<double> unused(c.samples, 0.0);
        // Single-cell: one gene in ten seen in 1 to 5 cells, one in twenty
        // constant, the rest 85-97% zeros.
        const int kind = g % 10 == 3 ? 1 : g % 20 == 7 ? 2 : 0;
        table.push_back(c.single_cell ? single_cell_gene(random, unused, 0.0, kind)
                                      : microarray_gene(random, unused, 0.0));
    }
    for (size_t i = 0; i < genes; ++i) {
        for (size_t j = i + 1; j < genes; ++j) {
            const JointOf joint(table[i], table[j]);
            const double log2_p = pair_p_value(tables, joint.pair()).log2_p;
            ++pairs;
            for (int l = 0; l < 3; ++l) below[l] += log2_p <= std::log2(std::pow(10.0, -2 - l));
        }
    }
}

TEST(SignificanceCalibration, NullPairsStayAtOrBelowTheLevel)
{
    const NullCase cases[] = {
        {"microarray, 128 samples, 2% missing", false, 128},
        {"single-cell, 271 cells", true, 271},
    };
    for (const NullCase& c : cases) {
        uint64_t pairs = 0, below[3] = {};
        for (uint64_t seed : {1, 2, 3}) {
            uint64_t seed_pairs = 0, seed_below[3] = {};
            count_null_pairs(c, seed, 40, seed_pairs, seed_below);
            for (int l = 0; l < 3; ++l) {
                const double level = std::pow(10.0, -2 - l), expected = level * seed_pairs;
                // Three binomial standard deviations and one pair of slack.
                EXPECT_LE(seed_below[l], expected + 3 * std::sqrt(expected) + 1) << c.what << ", seed " << seed;
                below[l] += seed_below[l];
            }
            pairs += seed_pairs;
        }
        for (int l = 0; l < 3; ++l) {
            const double expected = std::pow(10.0, -2 - l) * pairs;
            EXPECT_LE(below[l], expected + 3 * std::sqrt(expected) + 1) << c.what;
            RecordProperty(std::string(c.what) + " below 1e-" + std::to_string(2 + l),
                           std::to_string(below[l]) + " of " + std::to_string(pairs));
        }
    }
}

struct PowerCase {
    const char* what;
    bool single_cell;
    size_t samples;
    double noise[3];        // strong, medium, weak
    double least_share[3];  // what each grade must reach at 1e-8
};

// The grades (see planted_microarray_pair and planted_single_cell_pair):
// microarray noise of 0.25, 0.5 and 1 log2 unit on a gene spread of 0.5 to
// 1.2; single-cell 10%, 30% and 60% of cells redrawn.
TEST(SignificancePower, PlantedPairsReachTheTailByStrength)
{
    const PowerCase cases[] = {
        {"microarray, 128 samples", false, 128, {0.25, 0.5, 1.0}, {0.95, 0.8, 0.0}},
        {"single-cell, 300 cells", true, 300, {0.1, 0.3, 0.6}, {0.9, 0.6, 0.0}},
    };
    for (const PowerCase& c : cases) {
        const SignificanceTables tables = make_significance_tables(static_cast<uint32_t>(c.samples));
        Random random(41);
        double share[3];
        for (int grade = 0; grade < 3; ++grade) {
            const int pairs = 60;
            int found = 0;
            for (int i = 0; i < pairs; ++i) {
                const PlantedPair planted = c.single_cell ? planted_single_cell_pair(random, c.samples, c.noise[grade])
                                                          : planted_microarray_pair(random, c.samples, c.noise[grade]);
                const JointOf joint(planted.first, planted.second);
                found += pair_p_value(tables, joint.pair()).log2_p < std::log2(1e-8);
            }
            share[grade] = static_cast<double>(found) / pairs;
            EXPECT_GE(share[grade], c.least_share[grade]) << c.what << ", noise " << c.noise[grade];
            RecordProperty(std::string(c.what) + ", noise " + std::to_string(c.noise[grade]) + ", share below 1e-8",
                           std::to_string(share[grade]));
        }
        EXPECT_GT(share[0], share[2]) << c.what;
        EXPECT_GT(share[1], share[2]) << c.what;
    }
}

}  // namespace
