// The prepared form of a table that the pair kernels read. Plain data only:
// the kernels are compiled once per instruction set, and an inline function
// shared with them could be linked in its wider form into the plain build.
#pragma once

#include <atomic>
#include <cstdint>

#include "p_libadvdata.h"

// A gene's occupied bins are numbered by rank, in ascending bin order. A
// gene is held in one of two ways, whichever makes its pairs cheaper:
// - by its sample bit sets for ranks 0 to k - 2 (`words` 64-bit words each);
//   the last rank needs none, since its joint counts follow from the margins;
// - by its exceptions alone, the samples outside its most frequent bin,
//   whose joint counts again follow from the margins: a sparse gene costs in
//   proportion to the samples where it is not at its usual value.
// Every gene's exceptions are at hand for the pairs that walk them. Where bit
// sets are long (more than a few words), every gene also keeps an index of
// its exceptions: one bit set of them, so that two genes' exceptions meet in
// an intersection, and how many come before each word, so that its bin at
// any sample is found at once.

// The genes with the same number k of occupied bins, held the same way, in
// ascending table order, one after another so that a row's pairs stream
// through them.
struct MiGroup {
    uint32_t k;
    uint32_t size;
    bool sparse;             // held by exceptions alone: no bit sets
    const uint32_t* index;   // table index of each gene
    const uint64_t* bits;    // (k - 1) * words words per gene; null for a sparse group
    const uint64_t* exception_bits;  // the index: words words per gene, or null
    const uint32_t* prefix;          // and per gene and word, the exceptions before the word
    const uint32_t* counts;  // k counts per gene
    const int64_t* entropy_sums;  // sum of count * log2(count) per gene, in units of 2^-32
    // With at most two words per bit set, the same bit sets and counts again,
    // four genes abreast for the vector kernel: per block of 4 genes, for each
    // rank and word, one 64-bit word per gene; then per block and rank the 4
    // counts. The last block is padded with empty bit sets and zero counts.
    // Null with longer bit sets.
    const uint64_t* lane_bits;
    const uint64_t* lane_counts;
    double most_entropy;  // no gene of the group has more entropy, in bits
};

// Where a gene sits: its group and its position there.
struct MiPlace {
    uint32_t group;
    uint32_t position;
};

// What the exact path needs of a gene: its counts in the reference's form and
// the bin of each rank.
struct MiGeneExact {
    GeneHistogram hist;
    uint8_t bin[kBinCount];
};

// How a score is compared with the threshold, worked out once per run.
enum MiLinkMode : int32_t { kLinkNever, kLinkAlways, kLinkAbove };

// Where the scores of one row j go: its upper cells upper[i] for j < i < n,
// and one bit per gene i for the pairs that link (bit i % 64 of links[i / 64];
// the caller clears them). In link mode only linked cells are read.
struct MiRowOut {
    int8_t* upper;
    uint64_t* links;
};

// One run of the engine: the table in prepared form and the run constants.
struct MiRun {
    uint32_t n;            // genes
    uint32_t N;            // samples
    uint32_t words;        // 64-bit words per sample bit set
    float scale;           // 1/N rounded to float, as the reference has it
    float offset;          // log2 N rounded to float
    float threshold;
    MiLinkMode link_mode;
    double link_above;     // kLinkAbove: a score links when its magnitude, rounded to
                           // float, exceeds the threshold, i.e. lies above this midpoint
    double term_slack;     // bound on the logarithm and term errors summed over a pair
    double offset_error;   // |offset - log2 N|
    double n_log_n;        // N log2 N
    uint32_t group_count;
    const MiGroup* groups;
    const MiPlace* places;
    const MiGeneExact* exact;
    // Each gene's exceptions: exception_starts[g + 1] - exception_starts[g]
    // samples outside its dominant bin, ascending from exception_samples[g],
    // with their ranks from exception_ranks[g] on.
    const uint64_t* exception_starts;
    const uint32_t* const* exception_samples;
    const uint8_t* const* exception_ranks;
    const uint8_t* dominant_rank;  // per gene: the rank of its dominant bin
    const int64_t* j_log_j;  // j * log2 j for j = 0..N, rounded to units of 2^-32
    bool skip_unlisted;      // pairs that cannot reach the pair list need no score
    std::atomic<uint64_t>* passed_over;  // when not null, counts the pairs skipped without a joint count
};

// Entropy of gene j exactly as the reference computes it.
float mi_entropy(const MiRun& run, uint32_t j);

// Scores the pair (j, i) exactly as the reference does, from its joint counts
// (rank-major, k_j x k_i), into the row's output.
void mi_exact_pair(const MiRun& run, uint32_t j, uint32_t i, const uint32_t* joint, float H, const MiRowOut& out);

// The most rows a kernel scores in one call.
constexpr uint32_t kMiMostRowsPerTask = 16;

// Room a kernel call works in, owned by the caller (one per worker): for each
// row of the call, N bytes (its rank at every sample, for the exception walks)
// and `words` words (the bit set of its exceptions).
struct MiRowScratch {
    uint8_t* ranks;
    uint64_t* exception_bits;
};

// One kernel per instruction set: scores rows [first, first + count) into
// out[0 .. count - 1] (the cells j <= i, the diagonal 100, and the links);
// count is at most kMiMostRowsPerTask, and scratch has room for count rows.
using MiRowKernel = void (*)(const MiRun& run, uint32_t first, uint32_t count, const MiRowOut* out,
                             const MiRowScratch& scratch);
