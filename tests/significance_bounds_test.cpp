// The cheap lower bounds of the bulk pass never exceed the p-value; the
// bound on the Benjamini-Hochberg cut-off they give never falls below the
// cut-off itself; and the straightforward procedure on cases worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "significance/benjamini_hochberg_reference.h"
#include "significance/enumeration_reference.h"
#include "significance/p_value.h"
#include "significance/p_value_bounds.h"
#include "significance_tables.h"

namespace {

using Counts = std::vector<uint32_t>;

const SignificanceTables& tables()
{
    static const SignificanceTables t = make_significance_tables(400);
    return t;
}

GeneMargin margin_of(const Counts& counts) { return make_margin(counts.data(), static_cast<uint32_t>(counts.size())); }

double bits(int64_t fixed) { return static_cast<double>(fixed) * kFixedUnit; }

int64_t margins_floor(const GeneMargin& a, const GeneMargin& b)
{
    return margins_log2_p_floor(tables(), gene_bound_terms(tables(), a), gene_bound_terms(tables(), b));
}

// Pairs of generated genes of every kind (dense, sparse, rare, constant,
// dependent and not), through both routes of the p-value.
TEST(PValueBounds, NeverExceedThePValue)
{
    size_t routes[3] = {};
    for (int kind = 0; kind < 2; ++kind) {
        const size_t samples = kind == 0 ? 128 : 271;
        Random random(100 + kind);
        for (int i = 0; i < 400; ++i) {
            std::vector<double> shared(samples);
            for (double& x : shared) x = kind == 0 ? random.normal() : random.uniform();
            const double weight = (i % 4) * 0.3;
            const BinnedGene a = kind == 0 ? microarray_gene(random, shared, weight)
                                           : single_cell_gene(random, shared, weight, i % 7 == 0 ? 1 : 0);
            const BinnedGene b = kind == 0 ? microarray_gene(random, shared, weight)
                                           : single_cell_gene(random, shared, weight, i % 11 == 0 ? 1 : 0);
            const JointOf joint(a, b);
            const PairCounts pair = joint.pair();
            const PairPValue p = pair_p_value(tables(), pair);
            ++routes[static_cast<int>(p.route)];
            const int64_t table_floor = table_log2_p_floor(tables(), pair);
            const int64_t before = margins_floor(make_margin(pair.rows, kMaxBins), make_margin(pair.cols, kMaxBins));
            ASSERT_LE(bits(table_floor), p.log2_p) << kind << " " << i;
            ASSERT_LE(before, table_floor) << kind << " " << i;
        }
    }
    // Both routes were met.
    EXPECT_GT(routes[static_cast<int>(PValueRoute::Exact)], 100u);
    EXPECT_GT(routes[static_cast<int>(PValueRoute::ChiSquare)], 100u);
}

// The margins-only bound against the least probable table of each margin
// pair, found by visiting them all.
TEST(PValueBounds, MarginsFloorIsBelowEveryTable)
{
    const std::pair<Counts, Counts> grid[] = {
        {{19, 1}, {19, 1}},   {{17, 3}, {18, 2}},        {{12, 8}, {19, 1}},       {{10, 6, 4}, {10, 6, 4}},
        {{14, 3, 2, 1}, {15, 5}}, {{9, 5, 3, 2, 1}, {10, 6, 4}}, {{5, 5, 5, 5}, {17, 2, 1}}, {{6, 6, 6}, {16, 1, 1}},
    };
    for (const auto& [rows, cols] : grid) {
        long double least = 1;
        for_each_table(rows, cols, 1000000,
                       [&](const std::vector<uint32_t>&, long double probability) { least = std::min(least, probability); });
        const double floor = bits(margins_floor(margin_of(rows), margin_of(cols)));
        EXPECT_LE(floor, std::log2(static_cast<double>(least)) + 1e-9) << rows.size() << "x" << cols.size();
    }
}

// Where the rare gene's exceptions can all sit in the other gene's
// smallest bin, the bound is the p-value of that most extreme table.
TEST(PValueBounds, MarginsFloorIsTightForRareGenes)
{
    struct Case {
        Counts rare, other, cells;  // the most extreme table, rare gene as rows
        double p;
    };
    const Case cases[] = {
        {{127, 1}, {68, 60}, {68, 59, 0, 1}, 60.0 / 128},
        {{126, 2}, {125, 3}, {125, 1, 0, 2}, 3.0 / 8128},
        {{125, 2, 1}, {120, 8}, {120, 5, 0, 2, 0, 1}, 8.0 * 7 * 6 / (128.0 * 127 * 126)},
    };
    for (const Case& c : cases) {
        const PairCounts pair{static_cast<uint32_t>(c.rare.size()), static_cast<uint32_t>(c.other.size()), c.rare.data(),
                              c.other.data(), c.cells.data()};
        const double floor = bits(margins_floor(margin_of(c.rare), margin_of(c.other)));
        const double p = pair_p_value(tables(), pair).log2_p;
        EXPECT_NEAR(p, std::log2(c.p), 1e-9);
        EXPECT_LE(floor, p);
        EXPECT_NEAR(floor, p, 1e-8);
    }
}

TEST(PValueBounds, LevelsAreLogSpacedFromAbove)
{
    const uint32_t r = 8;  // levels per bit
    EXPECT_EQ(p_level(0, r), 0u);
    EXPECT_EQ(p_level(-(int64_t{1} << 32), r), 8u);          // p = 1/2
    EXPECT_EQ(p_level(-(int64_t{1} << 32) + 1, r), 7u);      // just above 1/2
    EXPECT_EQ(p_level(-(int64_t{33} << 32) - 5, r), 264u);   // just below 2^-33
    EXPECT_EQ(p_level(-(int64_t{1} << 62), 1u << 10), 0xFFFFFFFFu);
}

// Random p-values (nulls and signals) with random lower bounds: the bound
// from the histogram of the lower bounds holds the reference cut-off, and
// every discovery's lower bound is at or below it.
TEST(PValueBounds, CutoffBoundHoldsTheReferenceCutoff)
{
    Random random(7);
    const uint32_t r = 16;
    for (int trial = 0; trial < 200; ++trial) {
        const size_t n = 50 + random.next() % 2000;
        const uint64_t m = n + (trial % 2 ? random.next() % 100000 : 0);
        const double signal = random.uniform();
        std::vector<double> p(n);
        std::vector<uint64_t> histogram(400, 0);
        std::vector<double> lower(n);
        for (size_t i = 0; i < n; ++i) {
            p[i] = random.uniform() < signal ? std::exp2(-random.uniform(5.0, 40.0)) : random.uniform();
            lower[i] = p[i] * (trial % 3 == 0 ? 1.0 : std::exp2(-random.uniform(0.0, 6.0)));
            const int64_t log2_lower = static_cast<int64_t>(std::floor(std::log2(lower[i]) * 0x1p32));
            const uint32_t level = p_level(std::min<int64_t>(0, log2_lower), r);
            ++histogram[std::min<size_t>(level, histogram.size() - 1)];
        }
        const double Q = trial % 4 == 0 ? 0.01 : 0.1;
        const BenjaminiHochberg reference = benjamini_hochberg_reference(p, Q, m);
        const double bound = bh_cutoff_upper_bound(histogram, r, Q, m);
        EXPECT_GE(bound, reference.cutoff) << trial;
        for (size_t i : reference.listed) EXPECT_LE(lower[i], bound) << trial;
    }
}

struct BhCase {
    std::vector<double> p;
    double Q;
    uint64_t m;
    double cutoff;
    std::vector<size_t> listed;
    std::vector<double> q;
};

TEST(BenjaminiHochbergReference, WorkedCases)
{
    const BhCase cases[] = {
        // Every p_(k) <= k Q / m but the last.
        {{0.01, 0.04, 0.03, 0.005, 0.5}, 0.05, 5, 0.04, {0, 1, 2, 3}, {0.025, 0.05, 0.05, 0.025, 0.5}},
        // Five more tests that were not given: the thresholds halve.
        {{0.01, 0.04, 0.03, 0.005, 0.5}, 0.05, 10, 0.01, {0, 3}, {0.05, 0.1, 0.1, 0.05, 1.0}},
        // Step-up: the first fails on its own, the last carries it.
        {{0.02, 0.03, 0.04}, 0.05, 3, 0.04, {0, 1, 2}, {0.04, 0.04, 0.04}},
        // Ties share their q.
        {{0.01, 0.2, 0.01}, 0.05, 3, 0.01, {0, 2}, {0.015, 0.2, 0.015}},
        // Nothing passes.
        {{0.3, 0.6}, 0.05, 2, 0.0, {}, {0.6, 0.6}},
    };
    for (const BhCase& c : cases) {
        const BenjaminiHochberg result = benjamini_hochberg_reference(c.p, c.Q, c.m);
        EXPECT_EQ(result.cutoff, c.cutoff);
        EXPECT_EQ(result.listed, c.listed);
        ASSERT_EQ(result.q.size(), c.q.size());
        for (size_t i = 0; i < c.q.size(); ++i) EXPECT_NEAR(result.q[i], c.q[i], 1e-15) << i;
        // A discovery is exactly a q-value at or below Q.
        for (size_t i = 0; i < c.p.size(); ++i)
            EXPECT_EQ(std::count(result.listed.begin(), result.listed.end(), i) == 1, result.q[i] <= c.Q);
    }
}

}  // namespace
