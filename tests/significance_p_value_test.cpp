// The p-value of a pair: exact where enumeration reaches, the approximation
// against the exact walk (and Monte Carlo where that is out of reach) on
// the tables it is used for, and the same bits whatever the form the counts
// come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "significance/chi_square_approximation.h"
#include "significance/chi_square_levels.h"
#include "significance/chi_square_tail.h"
#include "significance/enumeration_reference.h"
#include "significance/exact_tail.h"
#include "significance/p_value.h"
#include "significance/permutation_monte_carlo.h"

namespace {

using Counts = std::vector<uint32_t>;

const SignificanceTables& tables()
{
    static const SignificanceTables t = make_significance_tables(3000);
    return t;
}

GeneMargin margin_of(const Counts& counts) { return make_margin(counts.data(), static_cast<uint32_t>(counts.size())); }

struct Table {
    Counts rows, cols, cells;  // cells row after row
    PairCounts pair() const
    {
        return {static_cast<uint32_t>(rows.size()), static_cast<uint32_t>(cols.size()), rows.data(), cols.data(),
                cells.data()};
    }
};

// Tables with these margins, taken from the enumeration: the most extreme
// ones and a spread of the rest.
std::vector<Table> tables_with(const Counts& rows, const Counts& cols, size_t most)
{
    std::vector<std::pair<int64_t, Counts>> all;
    for_each_table(rows, cols, 1000000, [&](const std::vector<uint32_t>& cells, long double) {
        const PairCounts pair{static_cast<uint32_t>(rows.size()), static_cast<uint32_t>(cols.size()), rows.data(),
                              cols.data(), cells.data()};
        all.push_back({pair_statistic(tables(), pair), cells});
    });
    std::sort(all.begin(), all.end());
    std::vector<Table> chosen;
    const size_t step = all.size() > most ? all.size() / most : 1;
    for (size_t i = 0; i < all.size(); ++i)
        if (i % step == 0 || i + 10 >= all.size()) chosen.push_back({rows, cols, all[i].second});
    return chosen;
}

TEST(PairPValue, IsTheExactTailWhereEnumerationReaches)
{
    const std::pair<Counts, Counts> grid[] = {
        {{19, 1}, {19, 1}},          {{127, 1}, {64, 64}},       {{10, 1, 1}, {8, 3, 1}},
        {{17, 3}, {9, 6, 3, 2}},     {{9, 5, 3, 2, 1}, {10, 6, 4}}, {{8, 8, 8}, {8, 8, 8}},
        {{12, 5, 2, 1}, {7, 7, 5, 1}}, {{30, 2, 1}, {11, 11, 11}},
    };
    for (const auto& [rows, cols] : grid) {
        for (const Table& table : tables_with(rows, cols, 25)) {
            const PairPValue p = pair_p_value(tables(), table.pair());
            const EnumeratedNull reference =
                enumerate_null_reference(tables(), rows, cols, pair_statistic(tables(), table.pair()), 1000000);
            ASSERT_EQ(p.route, PValueRoute::Exact);
            ASSERT_NEAR(p_value_of(p) / static_cast<double>(reference.p), 1.0, 1e-8);
        }
    }
    // The text-book case: one sample outside the main bin in each gene, the
    // two together. p = 1/N exactly, where the chi-square of G = 2 ln N
    // would give several times less.
    const Table coincident{{127, 1}, {127, 1}, {127, 0, 0, 1}};
    EXPECT_NEAR(p_value_of(pair_p_value(tables(), coincident.pair())), 1.0 / 128, 1e-12);
}

// A floor for margins_p_value where no table is at hand: far enough below
// any p-value these tests meet not to lift it, high enough for the exact
// walk to be tried.
int64_t floor_below(int64_t T) { return -(T + (int64_t{100} << 32)); }

// The approximation on dense tables past the exact walk's budget, against
// the walk run to the end: never more than a factor 2 below the exact
// p-value, nor more than a factor 4 above it.
TEST(PairPValue, ApproximationStaysNearTheExactTailOnDenseTables)
{
    struct Case {
        Counts rows, cols;
    };
    const Case cases[] = {
        {{40, 30, 30, 28}, {50, 40, 38}},
        {{35, 30, 25, 20}, {45, 35, 30}},
    };
    for (const Case& c : cases) {
        for (double bits : {15.0, 30.0, 45.0}) {
            const int64_t T = static_cast<int64_t>(bits * 0x1p32);
            const GeneMargin a = margin_of(c.rows), b = margin_of(c.cols);
            const PairPValue p = margins_p_value(tables(), a, b, T, floor_below(T));
            ASSERT_EQ(p.route, PValueRoute::ChiSquare);
            const ExactTail exact = exact_tail(tables(), a, b, T, 30000000);
            ASSERT_TRUE(exact.complete);
            EXPECT_GE(p.log2_p - exact.log2_p, -1.0) << bits << " bits, exact log2 p " << exact.log2_p;
            EXPECT_LE(p.log2_p - exact.log2_p, 2.0) << bits << " bits, exact log2 p " << exact.log2_p;
        }
    }
}

// Sparse tables (rare bins in both genes), the approximation forced: it is
// conservative there, never below the exact p-value (and, as the
// benchmark shows, often far above it: the cost of the tables the exact
// walk does not finish).
TEST(PairPValue, ApproximationIsConservativeOnSparseTables)
{
    struct Case {
        Counts rows, cols;
    };
    const Case cases[] = {
        {{60, 10, 5, 2, 1}, {55, 15, 6, 2}},
        {{50, 12, 6, 3, 1, 1}, {48, 15, 5, 3, 1, 1}},
        {{170, 15, 8, 4, 2, 1}, {165, 20, 9, 4, 2}},
        {{250, 12, 5, 2, 1}, {240, 20, 6, 3, 1}},
    };
    const PValueSettings approximation_only{0, 0};
    for (const Case& c : cases) {
        for (double bits : {12.0, 25.0, 40.0}) {
            const int64_t T = static_cast<int64_t>(bits * 0x1p32);
            const GeneMargin a = margin_of(c.rows), b = margin_of(c.cols);
            const PairPValue p = margins_p_value(tables(), a, b, T, floor_below(T), approximation_only);
            ASSERT_EQ(p.route, PValueRoute::ChiSquare);
            const ExactTail exact = exact_tail(tables(), a, b, T, 30000000);
            ASSERT_TRUE(exact.complete);
            EXPECT_GE(p.log2_p, exact.log2_p) << bits << " bits";
        }
    }
}

// Where the exact walk is out of reach (2,000 samples over 3 x 4 bins):
// against a short Monte Carlo run, inside its 99.9% interval widened by the
// approximation's factors.
TEST(PairPValue, ApproximationAgreesWithMonteCarloWhereTheWalkCannotGo)
{
    const GeneMargin a = margin_of({900, 700, 400}), b = margin_of({800, 600, 400, 200});
    for (double bits : {6.0, 9.0}) {
        const int64_t T = static_cast<int64_t>(bits * 0x1p32);
        const PairPValue p = margins_p_value(tables(), a, b, T, floor_below(T));
        ASSERT_EQ(p.route, PValueRoute::ChiSquare);
        const MonteCarloTail mc = permutation_monte_carlo(tables(), a, b, T, 40000, 99);
        EXPECT_GE(p_value_of(p), 0.5 * mc.lower()) << mc.p();
        EXPECT_LE(p_value_of(p), 4.0 * mc.upper()) << mc.p();
    }
}

// The quick levels never claim more than the approximation gives: for
// margins of every shape and statistics across the levels, the level's
// bound is at or below the approximate p-value, and within a bit (plus the
// levels' hundredth of a bit of slack) of the chi-square tail without the
// correction; statistics past the deepest level, whose p-value is left to
// be worked out, have that tail below it.
TEST(PairPValue, ChiSquareLevelsBoundTheApproximation)
{
    const std::pair<Counts, Counts> margins[] = {
        {{100, 28}, {90, 38}},
        {{60, 30, 20, 10, 8}, {70, 40, 18}},
        {{40, 30, 20, 15, 10, 8, 5}, {50, 30, 20, 15, 13}},
        {{2000, 400, 100, 30, 5}, {1800, 500, 200, 35}},
        {{120, 5, 2, 1}, {110, 10, 4, 3, 1}},
    };
    ChiSquareLevels levels(30);
    size_t bounded = 0, deeper = 0;
    for (const auto& [rows, cols] : margins) {
        const GeneMargin a = margin_of(rows), b = margin_of(cols);
        const uint32_t df = (a.k - 1) * (b.k - 1);
        for (double G = 0.0; G < 250.0; G += 0.37) {
            const int64_t T = static_cast<int64_t>(G / (2.0 * 0.6931471805599453) * 0x1p32);
            const double exact_G = 2.0 * 0.6931471805599453 * static_cast<double>(T) * 0x1p-32;
            const int32_t floor = levels.log2_floor(df, exact_G);
            if (floor > 0) {
                EXPECT_LT(log2_chi_square_tail(df, exact_G), -29.99) << df << " " << G;
                ++deeper;
                continue;
            }
            const double approximate = approximate_log2_p(tables(), a, b, T);
            EXPECT_LE(floor, approximate) << df << " " << G;
            EXPECT_GE(floor, log2_chi_square_tail(df, exact_G) - 1.02) << df << " " << G;
            ++bounded;
        }
    }
    EXPECT_GT(bounded, 500u);
    EXPECT_GT(deeper, 100u);
}

TEST(PairPValue, HasTheSameBitsWhateverFormTheCountsComeIn)
{
    // 3 x 4 counts; the same transposed, with the bins reordered, and with
    // empty bins between them.
    const Table table{{30, 12, 6}, {20, 10, 10, 8}, {15, 10, 3, 2, 4, 0, 6, 2, 1, 0, 1, 4}};
    const Table transposed{{20, 10, 10, 8}, {30, 12, 6}, {15, 4, 1, 10, 0, 0, 3, 6, 1, 2, 2, 4}};
    const Table spread{{0, 6, 0, 30, 12}, {8, 0, 10, 20, 10, 0},
                       {0, 0, 0, 0, 0, 0, 4, 0, 1, 1, 0, 0, 2, 0, 3, 15, 10, 0, 6, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0}};
    for (const PValueSettings& settings : {PValueSettings{}, PValueSettings{0, 0}}) {
        const PairPValue p = pair_p_value(tables(), table.pair(), settings);
        EXPECT_EQ(pair_p_value(tables(), transposed.pair(), settings).log2_p, p.log2_p);
        EXPECT_EQ(pair_p_value(tables(), spread.pair(), settings).log2_p, p.log2_p);
        EXPECT_EQ(margins_p_value(tables(), margin_of(table.cols), margin_of(table.rows),
                                  pair_statistic(tables(), table.pair()), table_log2_probability(tables(), table.pair()),
                                  settings)
                      .log2_p,
                  p.log2_p);
    }
}

TEST(PairPValue, EdgeCases)
{
    // A gene in one bin (all missing, say): nothing to test, p = 1.
    const Table constant{{40}, {25, 15}, {25, 15}};
    EXPECT_EQ(pair_p_value(tables(), constant.pair()).route, PValueRoute::Constant);
    EXPECT_EQ(p_value_of(pair_p_value(tables(), constant.pair())), 1.0);
    // Independence itself: p = 1 up to rounding.
    const Table flat{{20, 20}, {20, 20}, {10, 10, 10, 10}};
    EXPECT_EQ(pair_p_value(tables(), flat.pair()).log2_p, 0.0);
    // Far past the double range: still ordered, in log2.
    const Counts big = {1500, 1500};
    const Table perfect{big, big, {1500, 0, 0, 1500}};
    const PairPValue tiny = pair_p_value(tables(), perfect.pair());
    EXPECT_LT(tiny.log2_p, -2900.0);
    EXPECT_EQ(p_value_of(tiny), 0.0);
}

}  // namespace
