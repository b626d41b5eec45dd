#include "table_walk.h"

#include <algorithm>
#include <functional>

#include "exact_tail.h"

bool make_table_walk(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T_obs,
                     TableWalk& walk)
{
    const uint64_t states_a = margin_state_space(a), states_b = margin_state_space(b);
    const bool a_rows = states_a != states_b ? states_a < states_b
                                             : std::lexicographical_compare(a.counts.begin(), a.counts.end(),
                                                                            b.counts.begin(), b.counts.end());
    const GeneMargin& rows = a_rows ? a : b;
    const GeneMargin& cols = a_rows ? b : a;
    if (margin_state_space(rows) >= (uint64_t{1} << 63)) return false;
    walk.F = tables.x_log2_x.data();
    walk.L = tables.log2_factorial.data();
    walk.kr = rows.k;
    walk.kc = cols.k;
    walk.rows = rows.counts;
    walk.cols = {};
    for (uint32_t c = 0; c < walk.kc; ++c) walk.cols[c] = cols.counts[walk.kc - 1 - c];
    uint64_t stride = 1;
    walk.stride[0] = 0;
    for (uint32_t r = 1; r < walk.kr; ++r) {
        walk.stride[r] = stride;
        stride *= uint64_t{rows.counts[r]} + 1;
    }
    walk.suffix[walk.kc] = 0;
    for (uint32_t c = walk.kc; c-- > 0;) walk.suffix[c] = walk.suffix[c + 1] + walk.cols[c];
    const uint64_t N = walk.suffix[0];
    walk.need = T_obs + margin_x_log2_x(tables, a) + margin_x_log2_x(tables, b) - tables.x_log2_x[N];
    return true;
}

uint64_t walk_key(const TableWalk& walk, const BinCounts& left)
{
    uint64_t key = 0;
    for (uint32_t r = 1; r < walk.kr; ++r) key += left[r] * walk.stride[r];
    return key;
}

// The greatest: each column (or each row) heaped on the largest rows
// (columns) it can fill, since J log2 J is superadditive; the least: the
// independence table over the reals, since J log2 J is convex. Both widened
// by the tables' roundings (half a unit per entry).
CellSumBounds remaining_bounds(const TableWalk& walk, const BinCounts& left, uint32_t c)
{
    const int64_t* F = walk.F;
    const uint32_t kr = walk.kr, kc = walk.kc, remaining = kc - c;
    int64_t row_sum = 0;
    for (uint32_t r = 0; r < kr; ++r) row_sum += F[left[r]];
    if (remaining == 1) return {row_sum, row_sum};
    BinCounts rows = left;
    std::sort(rows.begin(), rows.begin() + kr, std::greater<uint32_t>());
    int64_t by_columns = 0, col_sum = 0;
    for (uint32_t j = c; j < kc; ++j) {
        col_sum += F[walk.cols[j]];
        uint32_t rest = walk.cols[j];
        for (uint32_t r = 0; r < kr && rest > 0; ++r) {
            const uint32_t take = std::min(rest, rows[r]);
            by_columns += F[take];
            rest -= take;
        }
    }
    int64_t by_rows = 0;
    for (uint32_t r = 0; r < kr; ++r) {
        uint32_t rest = rows[r];
        for (uint32_t j = kc; j-- > c && rest > 0;) {
            const uint32_t take = std::min(rest, walk.cols[j]);
            by_rows += F[take];
            rest -= take;
        }
    }
    const int64_t slack = int64_t{kr} * remaining + kr + remaining + 2;
    return {std::min(by_columns, by_rows) + slack, row_sum + col_sum - F[walk.suffix[c]] - slack};
}
