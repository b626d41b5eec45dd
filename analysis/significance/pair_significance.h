// Which pairs of a binned table are significant at a false discovery rate:
// the Benjamini-Hochberg procedure over all n(n-1)/2 unordered pairs, each
// tested under the permutation null (pair_p_value). Most pairs are passed
// over by proven lower bounds of their p-values; the result is the one the
// straightforward procedure (p for every pair, then Benjamini-Hochberg)
// gives. The work splits into ranges of first genes, scanned anywhere (other
// threads, other processes), and one global step over what the ranges give.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct BinnedTable;

// Histogram resolution of the bounds: levels per bit of -log2 p.
inline constexpr uint32_t kSignificanceLevelsPerBit = 4;

// One pair whose p-value was computed: genes first < second.
struct TestedPair {
    uint32_t first = 0;
    uint32_t second = 0;
    double log2_p = 0.0;  // at most 0; far below the double range in the far tail
};

// A pair whose p-value takes the exact walk, known so far only by a lower
// bound (fixed point, units of 2^-32 bits).
struct PendingPair {
    uint32_t first = 0;
    uint32_t second = 0;
    int64_t log2_bound = 0;
};

// What a scan of a range of first genes gives.
struct SignificanceScan {
    std::vector<uint64_t> histogram;     // pairs per level of their p-value or its lower bound
    std::vector<TestedPair> candidates;  // pairs with their p-value at most the level asked, in pair-list order
    std::vector<PendingPair> pending;    // pairs with a bound at most the level asked, in pair-list order
    uint64_t counted = 0;                // pairs whose joint table was counted
};

// Scans the pairs (j, i), first <= j < last, j < i < n, on `threads`
// threads. A pair whose margins alone bound p above max(2^-20,
// 2^log2_level) is not counted; every other pair gets its p-value where that
// is cheap (no exact walk) and a lower bound otherwise. Each pair's value or
// bound goes into the histogram, and those at most 2^log2_level into
// candidates and pending. The same result for any thread count. False when
// *stop was set meanwhile.
bool scan_pair_significance(const BinnedTable& table, uint32_t first, uint32_t last, double log2_level,
                            int32_t threads, const std::atomic<bool>* stop, SignificanceScan* scan);

// Adds one range's scan into another (histograms summed, candidates
// appended: add ranges in order to keep the pair-list order).
void add_significance_scan(SignificanceScan& total, const SignificanceScan& range);

// The level the candidates must reach for the procedure at level Q over m
// tests (log2), from a histogram of p-values and bounds: -infinity when no
// pair can be a discovery.
double significance_candidate_level(const std::vector<uint64_t>& histogram, double Q, uint64_t m);

// The level of the first scan for Q over m tests: a few bits above Q / m,
// the smallest cut-off a discovery can have, and at least Q / 1024.
double first_candidate_level(double Q, uint64_t m);

// A significant pair: its p-value and its q-value.
struct SignificantPair {
    uint32_t first = 0;
    uint32_t second = 0;
    double log2_p = 0.0;
    double q = 0.0;
};

// The Benjamini-Hochberg discoveries at level Q over m tests among
// candidates that hold every pair with a p-value at or below the cut-off
// (and only pairs below every other pair's p-value), in the candidates'
// order, with their q-values; *cutoff (when not null) receives the p-value
// cut-off (0 when nothing is significant).
std::vector<SignificantPair> select_significant(const std::vector<TestedPair>& candidates, double Q, uint64_t m,
                                                double* cutoff = nullptr);

// The global step over the scans of all ranges (added in order) at
// log2_level: the pending pairs' p-values are computed, smallest bounds
// first, until every pair that may be a discovery has its p-value, each one
// computed tightening the cut-off's bound. Fills *pairs (pair-list order)
// and *cutoff and returns true; returns false with *rescan_level set when
// the scans must be taken again at that higher level. *computed counts the
// p-values computed here.
bool resolve_significance(const BinnedTable& table, const SignificanceScan& scan, double log2_level, double Q,
                          uint64_t m, int32_t threads, std::vector<SignificantPair>* pairs, double* cutoff,
                          double* rescan_level, uint64_t* computed = nullptr);

// How the whole procedure went on one table.
struct SignificanceSummary {
    uint64_t tested = 0;    // n(n-1)/2
    uint64_t counted = 0;   // joint tables counted, over all scans
    uint64_t computed = 0;  // exact p-values computed
    uint32_t scans = 0;     // scans of the table (1 unless the first level was too low)
    double cutoff = 0.0;    // the p-value cut-off (0 when nothing is significant)
};

// The whole procedure on one table, on `threads` threads: the significant
// pairs in pair-list order. False when *stop was set meanwhile.
bool significant_pairs(const BinnedTable& table, double Q, int32_t threads, const std::atomic<bool>* stop,
                       std::vector<SignificantPair>* pairs, SignificanceSummary* summary = nullptr);
