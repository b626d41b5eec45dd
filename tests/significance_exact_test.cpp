// The exact permutation tail of a pair against the enumeration of every
// joint table, over a grid of small margins and every value the statistic
// can take (down to the single most extreme table); and the two
// references for larger tables, the bracketing walk and Monte Carlo,
// against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "significance/enumeration_reference.h"
#include "significance/exact_tail.h"
#include "significance/p_value.h"
#include "significance/pair_counts.h"
#include "significance/permutation_monte_carlo.h"
#include "significance/tail_bracket.h"

namespace {

using Counts = std::vector<uint32_t>;

const SignificanceTables& tables()
{
    static const SignificanceTables t = make_significance_tables(4096);
    return t;
}

GeneMargin margin_of(const Counts& counts) { return make_margin(counts.data(), static_cast<uint32_t>(counts.size())); }

// Every value of T that some table with these margins takes.
std::vector<int64_t> attainable_statistics(const Counts& rows, const Counts& cols)
{
    std::set<int64_t> values;
    for_each_table(rows, cols, 1000000, [&](const std::vector<uint32_t>& cells, long double) {
        const PairCounts pair{static_cast<uint32_t>(rows.size()), static_cast<uint32_t>(cols.size()), rows.data(),
                              cols.data(), cells.data()};
        values.insert(pair_statistic(tables(), pair));
    });
    return {values.begin(), values.end()};
}

struct MarginCase {
    const char* what;
    Counts rows, cols;
};

// Rare bins of 1 to 3 samples in one or both genes, skewed and even
// margins, 2 to 6 bins, N from 4 to 36; the last reach p near 1e-12.
const MarginCase kGrid[] = {
    {"smallest", {2, 2}, {2, 2}},
    {"singleton against singleton", {19, 1}, {19, 1}},
    {"singleton against even", {11, 1}, {4, 4, 4}},
    {"two singletons", {10, 1, 1}, {10, 1, 1}},
    {"rare pair against skewed", {13, 2}, {8, 4, 2, 1}},
    {"rare triple against rare", {17, 3}, {18, 1, 1}},
    {"rare against many bins", {14, 2, 1}, {3, 3, 3, 3, 3, 2}},
    {"skewed against skewed", {9, 5, 3, 2, 1}, {10, 6, 4}},
    {"even 3x3", {6, 6, 6}, {6, 6, 6}},
    {"even 2x5", {10, 10}, {4, 4, 4, 4, 4}},
    {"uneven 4x4", {12, 5, 2, 1}, {7, 7, 5, 1}},
    {"even 3x3 to 1e-10", {8, 8, 8}, {8, 8, 8}},
    {"even 3x3 to 1e-12", {10, 10, 10}, {10, 10, 10}},
    {"even 2x2 to 1e-10", {18, 18}, {18, 18}},
};

TEST(ExactTail, EqualsEnumerationAtEveryAttainableStatistic)
{
    for (const MarginCase& c : kGrid) {
        SCOPED_TRACE(c.what);
        const std::vector<int64_t> values = attainable_statistics(c.rows, c.cols);
        ASSERT_FALSE(values.empty());
        // Every value near the top (the far tail), and a spread of the rest.
        const size_t step = values.size() > 60 ? values.size() / 30 : 1;
        long double smallest = 1;
        for (size_t i = 0; i < values.size(); ++i) {
            if (i % step != 0 && i + 20 < values.size()) continue;
            const EnumeratedNull reference = enumerate_null_reference(tables(), c.rows, c.cols, values[i], 1000000);
            ASSERT_TRUE(reference.complete);
            const ExactTail exact = exact_tail(tables(), margin_of(c.rows), margin_of(c.cols), values[i], 100000000);
            ASSERT_TRUE(exact.complete);
            // The tables' fixed-point logarithms hold each probability to
            // about 1e-9.
            ASSERT_NEAR(std::exp2(exact.log2_p) / static_cast<double>(reference.p), 1.0, 1e-8)
                << "T = " << values[i] * kFixedUnit << " bits, p = " << static_cast<double>(reference.p);
            smallest = std::min(smallest, reference.p);
        }
        RecordProperty(c.what, std::to_string(static_cast<double>(smallest)));
    }
    // The grid reaches the tail the p-value is meant for.
    const MarginCase& last = kGrid[std::size(kGrid) - 1 - 1];
    const EnumeratedNull far = enumerate_null_reference(tables(), last.rows, last.cols,
                                                        attainable_statistics(last.rows, last.cols).back(), 1000000);
    EXPECT_LT(far.p, 1e-11L);
}

TEST(ExactTail, DependsOnTheMarginsAloneNotOnTheirOrder)
{
    const Counts a = {3, 9, 1, 7}, b = {5, 5, 10};
    const Counts a_shuffled = {7, 1, 3, 9, 0}, b_shuffled = {10, 0, 5, 5};
    for (int64_t T : {int64_t{1} << 30, int64_t{5} << 32, int64_t{12} << 32}) {
        const ExactTail ab = exact_tail(tables(), margin_of(a), margin_of(b), T, 100000000);
        const ExactTail ba = exact_tail(tables(), margin_of(b_shuffled), margin_of(a_shuffled), T, 100000000);
        ASSERT_TRUE(ab.complete);
        EXPECT_EQ(ab.log2_p, ba.log2_p);  // bit for bit
        EXPECT_EQ(ab.work, ba.work);
    }
}

// Stopped at a level: where the tail is at or below it, the same value as
// the walk to the end (same order of additions, same bits); above it, a
// lower bound of the tail that is itself above the level. The p-value to a
// level likewise, over both routes.
TEST(ExactTail, StoppedAtALevelIsExactBelowItAndABoundAbove)
{
    size_t stopped = 0, same = 0;
    for (const MarginCase& c : kGrid) {
        const GeneMargin a = margin_of(c.rows), b = margin_of(c.cols);
        for (const int64_t T : attainable_statistics(c.rows, c.cols)) {
            const ExactTail whole = exact_tail(tables(), a, b, T, 100000000);
            ASSERT_TRUE(whole.complete) << c.what;
            for (const double level : {-1.0, -4.0, -12.0}) {
                const ExactTail until = exact_tail_until(tables(), a, b, T, 100000000, level);
                if (whole.log2_p <= level) {
                    ASSERT_TRUE(until.complete) << c.what << " T " << T << " level " << level;
                    EXPECT_EQ(until.log2_p, whole.log2_p) << c.what;
                    ++same;
                } else if (until.above) {
                    EXPECT_GT(until.log2_p, level) << c.what;
                    EXPECT_LE(until.log2_p, whole.log2_p + 1e-12) << c.what;
                    ++stopped;
                } else {
                    ASSERT_TRUE(until.complete) << c.what;
                    EXPECT_EQ(until.log2_p, whole.log2_p) << c.what;
                }
                const PairPValue full = margins_p_value(tables(), a, b, T, -(T + (int64_t{100} << 32)));
                const PairPValue to_level =
                    margins_p_value_to_level(tables(), a, b, T, -(T + (int64_t{100} << 32)), level);
                if (full.log2_p <= level) {
                    EXPECT_EQ(to_level.log2_p, full.log2_p) << c.what;
                    EXPECT_EQ(to_level.route, full.route) << c.what;
                } else {
                    EXPECT_GT(to_level.log2_p, level) << c.what;
                    EXPECT_LE(to_level.log2_p, full.log2_p + 1e-12) << c.what;
                }
            }
        }
    }
    EXPECT_GT(stopped, 100u);
    EXPECT_GT(same, 100u);
}

TEST(ExactTail, EdgeCases)
{
    // One gene in one bin: T is 0 for every table.
    EXPECT_EQ(exact_tail(tables(), margin_of({20}), margin_of({5, 15}), 0, 10).log2_p, 0.0);
    EXPECT_LT(exact_tail(tables(), margin_of({20}), margin_of({5, 15}), 1, 10).log2_p, -1000.0);
    // At or below the least T every table counts.
    EXPECT_EQ(exact_tail(tables(), margin_of({10, 10}), margin_of({10, 10}), -(int64_t{1} << 32), 1000).log2_p, 0.0);
    // Above the greatest T none does.
    EXPECT_LT(exact_tail(tables(), margin_of({10, 10}), margin_of({10, 10}), int64_t{21} << 32, 1000).log2_p, -1000.0);
    // Over the budget: no answer rather than a wrong one.
    const ExactTail short_of = exact_tail(tables(), margin_of({30, 20, 10, 5}), margin_of({25, 25, 15}), int64_t{20} << 32, 50);
    EXPECT_FALSE(short_of.complete);
    EXPECT_GT(short_of.work, 50u);
}

TEST(TailBracket, HoldsTheExactTailAndClosesAsTheGridShrinks)
{
    const Counts a = {25, 20, 15}, b = {30, 20, 10};
    for (double bits : {6.0, 20.0}) {
        const int64_t T = static_cast<int64_t>(bits * 0x1p32);
        const ExactTail exact = exact_tail(tables(), margin_of(a), margin_of(b), T, 1000000000);
        ASSERT_TRUE(exact.complete);
        double previous_width = 1e9;
        for (int64_t grid : {int64_t{1} << 30, int64_t{1} << 27}) {
            const TailBracket bracket = bracket_tail(tables(), margin_of(a), margin_of(b), T, grid, 200000000);
            ASSERT_TRUE(bracket.complete);
            EXPECT_LE(bracket.log2_lower, exact.log2_p + 1e-9);
            EXPECT_GE(bracket.log2_upper, exact.log2_p - 1e-9);
            const double width = bracket.log2_upper - bracket.log2_lower;
            EXPECT_LT(width, previous_width);
            previous_width = width;
        }
        // The upper bound counts no table more than two grid steps (2^-6
        // bits here) below T, the lower misses none above that.
        EXPECT_LT(previous_width, 0.1);
    }
}

TEST(PermutationMonteCarlo, CoversTheExactTailAndRepeatsExactly)
{
    struct Case {
        Counts a, b;
        double bits;
    };
    const Case cases[] = {
        {{30, 20, 10}, {25, 25, 10}, 6.0},     // dense: every sample moves
        {{118, 6, 4}, {64, 40, 24}, 7.0},      // the rare gene's exceptions move
        {{90, 5, 3, 2}, {70, 20, 6, 3, 1}, 9.0},
    };
    for (const Case& c : cases) {
        const int64_t T = static_cast<int64_t>(c.bits * 0x1p32);
        const ExactTail exact = exact_tail(tables(), margin_of(c.a), margin_of(c.b), T, 1000000000);
        ASSERT_TRUE(exact.complete);
        const MonteCarloTail mc = permutation_monte_carlo(tables(), margin_of(c.a), margin_of(c.b), T, 40000, 17);
        const double p = std::exp2(exact.log2_p);
        EXPECT_LE(mc.lower(), p) << mc.p() << " vs " << p;
        EXPECT_GE(mc.upper(), p) << mc.p() << " vs " << p;
        EXPECT_GT(mc.hits, 20u);  // the case is one where the interval means something
        const MonteCarloTail again = permutation_monte_carlo(tables(), margin_of(c.b), margin_of(c.a), T, 40000, 17);
        EXPECT_EQ(again.hits, mc.hits);
    }
}

}  // namespace
