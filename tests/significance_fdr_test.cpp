// The list --fdr gives, over many seeds: on tables with no dependence
// (missing values, rare and constant genes among them) it is empty in at
// least 95% of seeds at Q = 0.05; on tables with planted pairs of graded
// strength the mean share of false pairs in it stays at most Q, and every
// strong planted pair is found.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "mi/binned_table.h"
#include "significance/pair_significance.h"
#include "significance_tables.h"

namespace {

struct GeneratedTable {
    std::vector<BinnedGene> genes;
    std::set<std::pair<uint32_t, uint32_t>> planted;  // (first, second) of planted pairs
    std::set<std::pair<uint32_t, uint32_t>> strong;
};

// `pairs` planted pairs (a third strong, medium, weak) among independent
// genes, in shuffled places.
GeneratedTable generate(bool single_cell, size_t samples, size_t genes, size_t pairs, uint64_t seed)
{
    Random random(seed);
    std::vector<BinnedGene> rows;
    std::vector<int> partner, strength;
    const double noise[] = {0.1, 0.4, 0.8};
    for (size_t k = 0; k < pairs; ++k) {
        const double level = single_cell ? noise[k % 3] : noise[k % 3] * 1.5;
        const PlantedPair pair = single_cell ? planted_single_cell_pair(random, samples, level)
                                             : planted_microarray_pair(random, samples, level);
        rows.push_back(pair.first);
        rows.push_back(pair.second);
    }
    std::vector<double> unused(samples, 0.0);
    for (size_t g = rows.size(); g < genes; ++g) {
        const int kind = g % 9 == 4 ? 1 : g % 13 == 6 ? 2 : 0;
        rows.push_back(single_cell ? single_cell_gene(random, unused, 0.0, kind) : microarray_gene(random, unused, 0.0));
    }
    std::vector<uint32_t> place(rows.size());
    for (uint32_t g = 0; g < place.size(); ++g) place[g] = g;
    for (size_t g = place.size(); g-- > 1;) std::swap(place[g], place[random.next() % (g + 1)]);
    GeneratedTable table;
    table.genes.resize(rows.size());
    for (size_t g = 0; g < rows.size(); ++g) table.genes[place[g]] = rows[g];
    for (size_t k = 0; k < pairs; ++k) {
        const auto key = std::minmax(place[2 * k], place[2 * k + 1]);
        table.planted.insert(key);
        if (k % 3 == 0) table.strong.insert(key);
    }
    return table;
}

std::vector<SignificantPair> listed(const GeneratedTable& generated, double Q)
{
    BinnedTable table;
    build_binned(generated.genes, table);
    std::vector<SignificantPair> pairs;
    EXPECT_TRUE(significant_pairs(table, Q, 2, nullptr, &pairs));
    return pairs;
}

TEST(SignificanceFdr, NullTablesListNothingInNearlyEverySeed)
{
    for (bool single_cell : {false, true}) {
        int empty = 0, seeds = 0;
        for (uint64_t seed = 100; seed < 120; ++seed, ++seeds)
            empty += listed(generate(single_cell, single_cell ? 200 : 64, 40, 0, seed), 0.05).empty();
        EXPECT_GE(empty, seeds * 95 / 100) << (single_cell ? "single-cell" : "microarray");
    }
}

TEST(SignificanceFdr, PlantedTablesKeepTheFalseShareAtMostQAndFindStrongPairs)
{
    const double Q = 0.1;
    for (bool single_cell : {false, true}) {
        double false_share = 0.0;
        int seeds = 0;
        for (uint64_t seed = 200; seed < 216; ++seed, ++seeds) {
            const GeneratedTable table = generate(single_cell, single_cell ? 200 : 64, 40, 9, seed);
            const std::vector<SignificantPair> pairs = listed(table, Q);
            size_t wrong = 0;
            std::set<std::pair<uint32_t, uint32_t>> found;
            for (const SignificantPair& pair : pairs) {
                found.insert({pair.first, pair.second});
                wrong += table.planted.count({pair.first, pair.second}) == 0;
            }
            if (!pairs.empty()) false_share += static_cast<double>(wrong) / pairs.size();
            for (const auto& strong : table.strong) EXPECT_TRUE(found.count(strong)) << seed;
        }
        EXPECT_LE(false_share / seeds, Q) << (single_cell ? "single-cell" : "microarray");
    }
}

}  // namespace
