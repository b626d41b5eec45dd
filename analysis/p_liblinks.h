// The gene-range scorer: the linked pairs of a range of genes, scored as
// build_mi_matrix scores them but without the n x n matrix, from a table
// binned once. The tool, the Python module and distributed runs all score
// through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "p_libadvdata.h"
#include "p_libsparse.h"

// A table reduced to the bins of its values, which is all the scoring reads
// (opaque). Memory grows with the samples outside each gene's most frequent
// bin. The table it was made from is not needed afterwards.
struct BinnedTable;

// Tables of this many samples or more are not binned: from 2^24 samples on, a
// joint count no longer fits the float that the scores are defined with.
constexpr uint32_t kMiSampleLimit = uint32_t{1} << 24;

// Bins the first sz genes of a table. Null when they cannot be scored this
// way: genes without values or of differing lengths, no samples, or
// kMiSampleLimit samples and more (build_mi_matrix still scores such tables).
// Each binning here runs on `threads` threads.
BinnedTable* bin_gene_table(GeneTable gs, const uint32_t& sz, int32_t threads = 1);
// Whether a sparse table's binned form copies its exceptions' samples or, for
// each gene whose exceptions are exactly its listed entries (most genes of
// counts), reads them in the table's columns: the table must then outlive it,
// unchanged.
enum class BinnedSamples { Copied, InPlace };
// Bins a sparse table; its unlisted values are 0. Null as above.
BinnedTable* bin_sparse_table(const SparseTable& table, int32_t threads = 1,
                              BinnedSamples samples = BinnedSamples::Copied);
// Bins genes x samples floats: gene g's value of sample s is
// values[g * gene_stride + s * sample_stride] (strides in floats); NaN, like
// any value below 1, falls in bin 0. Null as above.
BinnedTable* bin_float_values(const float* values, uint32_t genes, uint32_t samples, ptrdiff_t gene_stride,
                              ptrdiff_t sample_stride, int32_t threads = 1);
// Bins compressed rows: gene g's listed values are values[e] of sample
// columns[e] for e in [starts[g], starts[g + 1]), columns ascending and
// below `samples`; every other value is 0. Null as above, or when the
// columns are out of order or out of range.
BinnedTable* bin_sparse_values(uint32_t genes, uint32_t samples, const uint64_t* starts, const uint32_t* columns,
                               const float* values, int32_t threads = 1);
// Releases a binned table (null is allowed).
void free_binned_table(BinnedTable* table);

uint32_t binned_gene_count(const BinnedTable* table);
uint32_t binned_sample_count(const BinnedTable* table);

// The binned table as bytes, to rebuild it elsewhere with
// binned_table_from_bytes, which returns null for bytes that do not hold one.
std::vector<uint8_t> binned_table_bytes(const BinnedTable* table);
BinnedTable* binned_table_from_bytes(const uint8_t* data, size_t size);

// One line of the pair list: genes _first < _second and the score x 100,
// the pair's upper cell in the matrix (never 0).
struct MiLink {
    uint32_t _first;
    uint32_t _second;
    int8_t _score;
};

// Receives links in the pair list's order, from one thread at a time;
// returning false stops the scoring.
using MiLinkSink = bool (*)(void* context, const MiLink* links, size_t count);

// The number of pairs (j, i), first <= j < last, j < i < n.
uint64_t mi_pair_count(uint32_t n, uint32_t first, uint32_t last);

// Scores the pairs (j, i) with first <= j < last (a range of first genes)
// and j < i < n, on settings._threads threads, and hands the sink every pair
// the pair list of build_mi_matrix's matrix would hold: linked, with a
// nonzero upper cell, ordered by j and then by i. Pairs that provably cannot
// be listed are not scored. The progress callback counts pairs, skipped ones
// included. Returns false when the callback or the sink stopped it.
// Memory: a few rows of n bytes per thread, whatever the links.
bool score_mi_links(const BinnedTable* table, const float& threshold, uint32_t first, uint32_t last,
                    const MiSettings& settings, MiLinkSink sink, void* context);

// The bytes score_mi_links allocates for the table on `threads` threads,
// beyond the binned table itself, whatever the links.
uint64_t mi_links_bytes(const BinnedTable* table, int32_t threads);

// The links of score_mi_links, gathered into three arrays of equal length.
struct MiLinkArrays {
    std::vector<uint32_t> _first;
    std::vector<uint32_t> _second;
    std::vector<int8_t> _score;
};
bool collect_mi_links(const BinnedTable* table, const float& threshold, uint32_t first, uint32_t last,
                      const MiSettings& settings, MiLinkArrays* links);

// build_mi_matrix_with on a binned table: the same matrix, cell for cell, as
// from the table it was made from. MI must be freshly created, n x n.
bool build_mi_matrix_binned(const BinnedTable* table, const float& threshold, AssocMatrix MI,
                            const MiSettings& settings);
