// Binary logarithms in integer fixed point, the same bits on every machine:
// the tables that define the pair statistic and the null probabilities of
// joint tables. Nothing here touches the floating-point library.
#pragma once

#include <cstdint>
#include <vector>

// One unit of the tables below is 2^-32 bits.
inline constexpr int kFixedBits = 32;
inline constexpr double kFixedUnit = 0x1p-32;

// log2(k) in units of 2^-62, within 2^-60 of the exact value, for 1 <= k < 2^62.
unsigned __int128 log2_q62(uint64_t k);

// The tables for joint tables of up to N samples, N + 1 entries each.
struct SignificanceTables {
    uint32_t N = 0;
    std::vector<int64_t> x_log2_x;       // k log2 k, rounded to units of 2^-32 (0 for k = 0, 1)
    std::vector<int64_t> log2_factorial; // log2 k!, rounded to units of 2^-32
};

// Builds the tables for 0 <= k <= N (N < 2^31).
SignificanceTables make_significance_tables(uint32_t N);
