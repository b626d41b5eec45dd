// One pair of binned genes as the significance test reads it: the two genes'
// bin counts and their joint counts, and the pair statistic on them.
#pragma once

#include <array>
#include <cstdint>

#include "fixed_log2.h"

inline constexpr uint32_t kMaxBins = 17;

// A pair's counts as the engine holds them: kr x kc joint cells row after
// row, the first gene's bins as rows. Bins with no sample may be included.
struct PairCounts {
    uint32_t kr = 0, kc = 0;
    const uint32_t* rows = nullptr;   // kr bin counts of the first gene
    const uint32_t* cols = nullptr;   // kc bin counts of the second gene
    const uint32_t* joint = nullptr;  // kr * kc joint counts
};

// One gene's occupied bins: their counts, largest first. The null
// distribution of a pair depends on nothing else.
struct GeneMargin {
    uint32_t k = 0;
    std::array<uint32_t, kMaxBins> counts{};
};

// The margin of `k` bin counts (zeros dropped, sorted largest first).
GeneMargin make_margin(const uint32_t* counts, uint32_t k);

// The samples a margin counts.
uint64_t margin_total(const GeneMargin& margin);

// The pair statistic T = sum J log2 J - sum a log2 a - sum b log2 b +
// N log2 N over the cells and both margins, from the fixed-point table: N
// times the mutual information in bits, in units of 2^-32 (each table entry
// within half a unit). Requires the tables to reach N.
int64_t pair_statistic(const SignificanceTables& tables, const PairCounts& pair);

// The mutual information of the joint counts in bits (T / N).
double table_mi_bits(const SignificanceTables& tables, const PairCounts& pair);

// log2 of the probability of these joint counts given both margins under
// the permutation null, prod a! prod b! / (N! prod J!), in units of 2^-32,
// lowered by one unit per table entry (each within half a unit), so never
// above the exact value.
int64_t table_log2_probability(const SignificanceTables& tables, const PairCounts& pair);

// The same without checking that the counts agree (for the bulk pass, on
// counts the caller made consistent).
int64_t table_log2_probability_unchecked(const SignificanceTables& tables, const PairCounts& pair);

// sum over a margin's counts of c log2 c, in units of 2^-32.
int64_t margin_x_log2_x(const SignificanceTables& tables, const GeneMargin& margin);

// log2 of the number of distinct arrangements of a margin's samples,
// N! / prod c!, in units of 2^-32.
int64_t margin_log2_arrangements(const SignificanceTables& tables, const GeneMargin& margin);
