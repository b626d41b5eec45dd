// The network of a pair's joint tables, filled column by column: which gene
// is walked as the rows, the bounds on what the unfilled cells can add to
// the statistic, and every way one column can take its samples. Shared by
// the exact tail and its bracketing reference.
#pragma once

#include <array>
#include <cstdint>

#include "pair_counts.h"

using BinCounts = std::array<uint32_t, kMaxBins>;

struct TableWalk {
    const int64_t* F = nullptr;  // x log2 x table
    const int64_t* L = nullptr;  // log2 factorial table
    uint32_t kr = 0, kc = 0;
    BinCounts rows{};            // the row gene's counts, largest first
    BinCounts cols{};            // the column gene's counts, smallest first (the largest, forced, last)
    uint64_t stride[kMaxBins]{}; // mixed-radix weights of rows 1..kr-1 in a state key
    uint32_t suffix[kMaxBins + 1]{};  // samples in columns c..kc-1
    int64_t need = 0;            // T >= T_obs exactly when the cells' sum of J log2 J reaches this
};

// Lays out the walk for margins a and b against T_obs: the gene with fewer
// row states as the rows (the same choice whichever gene comes first).
// False when neither gene's states fit in 63 bits.
bool make_table_walk(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T_obs,
                     TableWalk& walk);

// The key of a state of row sums left (row 0 follows from the total).
uint64_t walk_key(const TableWalk& walk, const BinCounts& left);

// Bounds on the sum of J log2 J over the cells of columns c..kc-1 when the
// rows have `left` samples still to place, for any integer filling; exact
// when one column remains.
struct CellSumBounds {
    int64_t most = 0, least = 0;
};
CellSumBounds remaining_bounds(const TableWalk& walk, const BinCounts& left, uint32_t c);

// Calls step(share, sum, log2_p, child_key) for every way column c can take
// its samples from rows holding `left` (key `key`): share[r] from row r, sum
// the shares' J log2 J, log2_p the column's probability prod C(left_r,
// share_r) / C(M, b_c) in units of 2^-32. Stops when step returns false and
// returns false then.
template <class Step>
bool for_each_column_share(const TableWalk& walk, const BinCounts& left, uint64_t key, uint32_t c, Step&& step)
{
    const int64_t* F = walk.F;
    const int64_t* L = walk.L;
    const uint32_t b = walk.cols[c], M = walk.suffix[c], top = walk.kr - 1;
    uint32_t below[kMaxBins + 1];  // samples left in rows 0..r-1
    below[0] = 0;
    for (uint32_t r = 0; r < walk.kr; ++r) below[r + 1] = below[r] + left[r];
    // Per level r (rows from the last down to row 1 choose their share, row
    // 0 takes the rest): the share and the running sums above it.
    uint32_t share[kMaxBins], rest[kMaxBins + 1];
    int64_t sum[kMaxBins + 1], log2_p[kMaxBins + 1];
    uint64_t keys[kMaxBins + 1];
    rest[top + 1] = b;
    sum[top + 1] = 0;
    log2_p[top + 1] = -(L[M] - L[b] - L[M - b]);
    keys[top + 1] = key;
    auto least_share = [&](uint32_t r) { return rest[r + 1] > below[r] ? rest[r + 1] - below[r] : 0u; };
    auto most_share = [&](uint32_t r) { return rest[r + 1] < left[r] ? rest[r + 1] : left[r]; };
    auto enter = [&](uint32_t r, uint32_t n) {
        share[r] = n;
        rest[r] = rest[r + 1] - n;
        sum[r] = sum[r + 1] + F[n];
        log2_p[r] = log2_p[r + 1] + L[left[r]] - L[n] - L[left[r] - n];
        keys[r] = keys[r + 1] - n * walk.stride[r];
    };
    uint32_t r = top;
    enter(r, least_share(r));
    for (;;) {
        while (r > 0) {
            --r;
            enter(r, r == 0 ? rest[1] : least_share(r));
        }
        if (!step(static_cast<const uint32_t*>(share), sum[0], log2_p[0], keys[0])) return false;
        // The next composition: the deepest level that can still grow.
        while (r <= top && (r == 0 || share[r] == most_share(r))) ++r;
        if (r > top) return true;
        enter(r, share[r] + 1);
    }
}
