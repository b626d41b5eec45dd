// The significant pairs of a table by the bounded sweep, against the
// straightforward procedure: the p-value of every pair counted straight from
// the bins, then Benjamini-Hochberg over all of them. Same pairs, same
// p-values, same q-values, on any thread count and however the first genes
// are split into ranges (as a distributed run splits them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mi/binned_table.h"
#include "significance/benjamini_hochberg_reference.h"
#include "significance/binned_pair_counts.h"
#include "significance/p_value.h"
#include "significance/pair_significance.h"
#include "significance_tables.h"

namespace {

struct SweepCase {
    const char* what;
    bool single_cell;
    size_t samples;
    size_t genes;
    size_t planted;  // planted pairs among the genes, at graded strengths
    double Q;
    uint64_t seed;
};

std::vector<BinnedGene> make_genes(const SweepCase& c)
{
    Random random(c.seed);
    std::vector<BinnedGene> genes;
    const double strengths[] = {0.2, 0.5, 0.9};
    for (size_t k = 0; k < c.planted; ++k) {
        const double noise = c.single_cell ? strengths[k % 3] : strengths[k % 3] * 1.5;
        const PlantedPair pair = c.single_cell ? planted_single_cell_pair(random, c.samples, noise)
                                               : planted_microarray_pair(random, c.samples, noise);
        genes.push_back(pair.first);
        genes.push_back(pair.second);
    }
    std::vector<double> unused(c.samples, 0.0);
    for (size_t g = genes.size(); g < c.genes; ++g) {
        const int kind = g % 7 == 3 ? 1 : g % 11 == 5 ? 2 : 0;  // rare and constant genes among them
        genes.push_back(c.single_cell ? single_cell_gene(random, unused, 0.0, kind) : microarray_gene(random, unused, 0.0));
    }
    // Planted partners apart, so that pairs cross rows of every kind.
    Random shuffle(c.seed + 99);
    for (size_t g = genes.size(); g-- > 1;) std::swap(genes[g], genes[shuffle.next() % (g + 1)]);
    return genes;
}

std::vector<SignificantPair> reference_pairs(const std::vector<BinnedGene>& genes, double Q)
{
    const SignificanceTables tables = make_significance_tables(static_cast<uint32_t>(genes[0].size()));
    std::vector<TestedPair> all;
    std::vector<double> p;
    for (uint32_t j = 0; j < genes.size(); ++j)
        for (uint32_t i = j + 1; i < genes.size(); ++i) {
            const JointOf joint(genes[j], genes[i]);
            const PairPValue value = pair_p_value(tables, joint.pair());
            all.push_back({j, i, value.log2_p});
            p.push_back(p_value_of(value));
        }
    const BenjaminiHochberg procedure = benjamini_hochberg_reference(p, Q, p.size());
    std::vector<SignificantPair> listed;
    for (size_t k : procedure.listed) listed.push_back({all[k].first, all[k].second, all[k].log2_p, procedure.q[k]});
    return listed;
}

void expect_same(const std::vector<SignificantPair>& got, const std::vector<SignificantPair>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].first, want[k].first) << what << " #" << k;
        EXPECT_EQ(got[k].second, want[k].second) << what << " #" << k;
        EXPECT_EQ(got[k].log2_p, want[k].log2_p) << what << " #" << k;
        EXPECT_EQ(got[k].q, want[k].q) << what << " #" << k;
    }
}

// The distributed route: ranges scanned on their own, then the global step,
// starting from the scan level given (a low one forces a second scan).
std::vector<SignificantPair> by_ranges(const BinnedTable& table, double Q, const std::vector<uint32_t>& cuts,
                                       double level, bool* rescanned)
{
    const uint64_t m = uint64_t{table.n} * (table.n - 1) / 2;
    *rescanned = false;
    for (;;) {
        SignificanceScan total;
        for (size_t r = 0; r + 1 < cuts.size(); ++r) {
            SignificanceScan range;
            EXPECT_TRUE(scan_pair_significance(table, cuts[r], cuts[r + 1], level, 1, nullptr, &range));
            add_significance_scan(total, range);
        }
        std::vector<SignificantPair> pairs;
        double cutoff = 0.0, rescan = 0.0;
        if (resolve_significance(table, total, level, Q, m, 3, &pairs, &cutoff, &rescan)) return pairs;
        EXPECT_GT(rescan, level);
        level = rescan;
        *rescanned = true;
    }
}

TEST(SignificanceSweep, ListsWhatTheStraightforwardProcedureLists)
{
    const SweepCase cases[] = {
        {"microarray, planted pairs", false, 64, 36, 6, 0.05, 11},
        {"single-cell, rare and constant genes, planted pairs", true, 150, 36, 6, 0.05, 12},
        {"microarray, no dependence", false, 48, 30, 0, 0.05, 13},
        {"single-cell, many planted pairs at a lax level", true, 90, 30, 12, 0.5, 14},
        {"microarray, 128 samples, deeper levels", false, 128, 90, 10, 0.05, 15},
    };
    for (const SweepCase& c : cases) {
        const std::vector<BinnedGene> genes = make_genes(c);
        BinnedTable table;
        build_binned(genes, table);
        const std::vector<SignificantPair> want = reference_pairs(genes, c.Q);
        for (int32_t threads : {1, 2, 5}) {
            std::vector<SignificantPair> got;
            SignificanceSummary summary;
            ASSERT_TRUE(significant_pairs(table, c.Q, threads, nullptr, &got, &summary));
            expect_same(got, want, c.what);
            EXPECT_EQ(summary.tested, genes.size() * (genes.size() - 1) / 2);
        }
        const uint32_t n = static_cast<uint32_t>(genes.size());
        const uint64_t m = uint64_t{n} * (n - 1) / 2;
        bool rescanned = false;
        expect_same(by_ranges(table, c.Q, {0, 1, n / 3, n / 2 + 1, n}, first_candidate_level(c.Q, m), &rescanned),
                    want, c.what);
        if (!want.empty()) {
            // Scanned first at a level below every discovery: a second scan.
            expect_same(by_ranges(table, c.Q, {0, n / 2, n}, std::log2(c.Q / m) - 4.0, &rescanned), want, c.what);
            EXPECT_TRUE(rescanned) << c.what;
        }
        if (c.planted > 0) {
            EXPECT_FALSE(want.empty()) << c.what;
        }
        if (c.samples == 128) {
            // The walks too long for the scan are left pending and settled
            // by the global step: this table has them.
            SignificanceScan scan;
            ASSERT_TRUE(scan_pair_significance(table, 0, n, first_candidate_level(c.Q, m), 2, nullptr, &scan));
            EXPECT_FALSE(scan.pending.empty()) << c.what;
        }
    }
}

// The bulk pass's statistic and table probability, from the cells the
// second gene's exceptions reach, against the whole joint table, for every
// pair of rare, constant, sparse and dense genes.
TEST(SignificanceSweep, SparseSumsEqualTheWholeTable)
{
    for (const bool single_cell : {false, true}) {
        const SweepCase c{"", single_cell, single_cell ? 300u : 128u, 40, 8, 0.05, 21};
        const std::vector<BinnedGene> genes = make_genes(c);
        BinnedTable table;
        build_binned(genes, table);
        const SignificanceTables tables = make_significance_tables(table.N);
        BinnedPairCounter counter(table);
        for (uint32_t j = 0; j < table.n; ++j) {
            counter.set_first(j);
            for (uint32_t i = 0; i < table.n; ++i) {
                int64_t log2_p_table = 0;
                const int64_t with = counter.statistic(i, tables.x_log2_x.data(), tables.log2_factorial.data(),
                                                       &log2_p_table);
                const int64_t alone = counter.statistic(i, tables.x_log2_x.data());
                const PairCounts whole = counter.count(i);
                ASSERT_EQ(alone, pair_statistic(tables, whole)) << single_cell << " " << j << " " << i;
                ASSERT_EQ(with, alone);
                ASSERT_EQ(log2_p_table, table_log2_probability_unchecked(tables, whole)) << j << " " << i;
            }
        }
    }
}

TEST(SignificanceSweep, StopsWhenAsked)
{
    const std::vector<BinnedGene> genes = make_genes({"", false, 32, 20, 2, 0.05, 15});
    BinnedTable table;
    build_binned(genes, table);
    const std::atomic<bool> stop{true};
    std::vector<SignificantPair> got;
    EXPECT_FALSE(significant_pairs(table, 0.05, 2, &stop, &got));
}

}  // namespace
