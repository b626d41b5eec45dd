// A reference for tables too large for the exact tail: the same walk with
// every partial sum rounded up (or down) to a grid, which merges
// neighbouring sums and bounds P(T >= T_obs) from above (below). The two
// bounds close in on the exact value as the grid shrinks: the upper one
// counts no table more than (columns - 1) grid steps below T_obs. For the
// accuracy benchmark and the tests, never for the p-value itself.
#pragma once

#include <cstdint>

#include "pair_counts.h"

struct TailBracket {
    bool complete = false;  // false when the memory limit was reached
    double log2_lower = 0.0, log2_upper = 0.0;
    uint64_t work = 0;
};

// Bounds on the exact tail for margins a and b against T_obs with a grid of
// `grid` units of 2^-32 bits, holding at most `max_cells` partial sums at a
// time.
TailBracket bracket_tail(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T_obs,
                         int64_t grid, uint64_t max_cells);
