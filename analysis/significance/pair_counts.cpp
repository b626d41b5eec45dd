#include "pair_counts.h"

#include <algorithm>
#include <functional>

#include "always_assert.h"

GeneMargin make_margin(const uint32_t* counts, uint32_t k)
{
    ALWAYS_ASSERT("pair_counts", k <= kMaxBins);
    GeneMargin margin;
    for (uint32_t r = 0; r < k; ++r)
        if (counts[r] > 0) margin.counts[margin.k++] = counts[r];
    std::sort(margin.counts.begin(), margin.counts.begin() + margin.k, std::greater<uint32_t>());
    return margin;
}

uint64_t margin_total(const GeneMargin& margin)
{
    uint64_t total = 0;
    for (uint32_t r = 0; r < margin.k; ++r) total += margin.counts[r];
    return total;
}

namespace {

uint64_t checked_total(const SignificanceTables& tables, const PairCounts& pair)
{
    uint64_t rows = 0, cols = 0, cells = 0;
    for (uint32_t r = 0; r < pair.kr; ++r) rows += pair.rows[r];
    for (uint32_t c = 0; c < pair.kc; ++c) cols += pair.cols[c];
    for (uint32_t i = 0; i < pair.kr * pair.kc; ++i) cells += pair.joint[i];
    ALWAYS_ASSERT("pair_counts", pair.kr <= kMaxBins && pair.kc <= kMaxBins);
    ALWAYS_ASSERT("pair_counts", rows == cols && rows == cells && rows <= tables.N);
    return rows;
}

}  // namespace

int64_t pair_statistic(const SignificanceTables& tables, const PairCounts& pair)
{
    const uint64_t N = checked_total(tables, pair);
    const int64_t* F = tables.x_log2_x.data();
    int64_t sum = F[N];
    for (uint32_t i = 0; i < pair.kr * pair.kc; ++i) sum += F[pair.joint[i]];
    for (uint32_t r = 0; r < pair.kr; ++r) sum -= F[pair.rows[r]];
    for (uint32_t c = 0; c < pair.kc; ++c) sum -= F[pair.cols[c]];
    return sum;
}

double table_mi_bits(const SignificanceTables& tables, const PairCounts& pair)
{
    const uint64_t N = checked_total(tables, pair);
    return N == 0 ? 0.0 : static_cast<double>(pair_statistic(tables, pair)) * kFixedUnit / static_cast<double>(N);
}

int64_t table_log2_probability(const SignificanceTables& tables, const PairCounts& pair)
{
    checked_total(tables, pair);
    return table_log2_probability_unchecked(tables, pair);
}

int64_t table_log2_probability_unchecked(const SignificanceTables& tables, const PairCounts& pair)
{
    const int64_t* L = tables.log2_factorial.data();
    int64_t sum = 0, N = 0;
    for (uint32_t r = 0; r < pair.kr; ++r) {
        sum += L[pair.rows[r]];
        N += pair.rows[r];
    }
    for (uint32_t c = 0; c < pair.kc; ++c) sum += L[pair.cols[c]];
    for (uint32_t i = 0; i < pair.kr * pair.kc; ++i) sum -= L[pair.joint[i]];
    sum -= L[N];
    // Every entry is within half a unit of its value: one unit per entry
    // keeps the result at or below the exact one.
    const int64_t entries = int64_t{pair.kr} * pair.kc + pair.kr + pair.kc + 1;
    return std::min<int64_t>(sum - entries, 0);
}

int64_t margin_x_log2_x(const SignificanceTables& tables, const GeneMargin& margin)
{
    int64_t sum = 0;
    for (uint32_t r = 0; r < margin.k; ++r) sum += tables.x_log2_x[margin.counts[r]];
    return sum;
}

int64_t margin_log2_arrangements(const SignificanceTables& tables, const GeneMargin& margin)
{
    int64_t sum = tables.log2_factorial[margin_total(margin)];
    for (uint32_t r = 0; r < margin.k; ++r) sum -= tables.log2_factorial[margin.counts[r]];
    return sum;
}
