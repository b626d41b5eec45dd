// The expected mutual information under the permutation null against the
// average over every joint table, and its moment series for wide cells
// against the exact sum.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "significance/enumeration_reference.h"
#include "significance/expected_mi.h"

namespace {

using Counts = std::vector<uint32_t>;

GeneMargin margin_of(const Counts& counts) { return make_margin(counts.data(), static_cast<uint32_t>(counts.size())); }

TEST(ExpectedMi, IsTheAverageOverEveryTable)
{
    const SignificanceTables tables = make_significance_tables(64);
    const std::pair<Counts, Counts> grid[] = {
        {{1, 1}, {1, 1}},       {{19, 1}, {19, 1}},     {{10, 1, 1}, {8, 3, 1}},  {{5, 5, 5, 5}, {10, 10}},
        {{9, 5, 3, 2, 1}, {10, 6, 4}}, {{8, 8, 8}, {8, 8, 8}}, {{30, 2, 1}, {11, 11, 11}}, {{3, 3, 3, 3, 3, 3}, {6, 6, 6}},
    };
    for (const auto& [rows, cols] : grid) {
        const EnumeratedNull reference = enumerate_null_reference(tables, rows, cols, 0, 1000000);
        ASSERT_TRUE(reference.complete);
        const double got = expected_mi(tables, margin_of(rows), margin_of(cols));
        EXPECT_NEAR(got, static_cast<double>(reference.mean_mi), 1e-9 * static_cast<double>(reference.mean_mi) + 1e-12)
            << rows.size() << "x" << cols.size();
    }
    // Independent of the order of the genes; 0 when a gene has one bin.
    EXPECT_EQ(expected_mi(tables, margin_of({9, 5, 3, 2, 1}), margin_of({10, 6, 4})),
              expected_mi(tables, margin_of({4, 10, 6}), margin_of({1, 2, 3, 5, 9})));
    EXPECT_EQ(expected_mi(tables, margin_of({20}), margin_of({10, 6, 4})), 0.0);
}

TEST(ExpectedMi, MomentSeriesAgreesWithTheExactSumForWideCells)
{
    const SignificanceTables tables = make_significance_tables(100000);
    const std::pair<Counts, Counts> cases[] = {
        {{1000, 1000}, {1200, 800}},
        {{30000, 70000}, {50000, 50000}},
        {{40000, 35000, 25000}, {60000, 30000, 10000}},
    };
    for (const auto& [rows, cols] : cases) {
        const GeneMargin a = margin_of(rows), b = margin_of(cols);
        const double exact = expected_statistic(tables, a, b) * kFixedUnit;
        const double series = expected_statistic(tables, a, b, 100) * kFixedUnit;
        // In bits of T, whose mean is about df / (2 ln 2) here.
        EXPECT_NEAR(series, exact, 1e-4);
        const double df = (a.k - 1.0) * (b.k - 1.0);
        EXPECT_NEAR(exact, df / (2 * std::log(2.0)), 0.05 * df);
    }
}

}  // namespace
