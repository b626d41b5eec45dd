// Both passes of the matrix reader on several threads: this thread inflates
// and cuts the file into batches of whole lines, the others (and this one
// when they fall behind) parse them. Anything the one-thread passes would
// report in words of their own (a malformed line, a duplicate, a changed
// file) sends the pass back to them, so a load reports exactly what a load on
// one thread reports.
#pragma once

#include <cstdint>
#include <vector>

#include "mtx_matrix.h"
#include "mtx_pass.h"
#include "uninitialised_vector.h"

enum class ThreadedPass {
    kDone,
    kFailed,              // reading failed; the reason is set
    kAgainOnOneThread,    // the pass must be read again on one thread for its reason
};

// An entry of the first pass kept for placing, so that a small matrix is
// inflated and parsed once rather than twice.
struct KeptEntry {
    uint32_t gene;  // from 0
    uint32_t column;
    float value;
};
// The entries of the first pass in file order, batch by batch: each batch
// takes room for as many entries as it has lines.
struct KeptEntries {
    UninitialisedVector<KeptEntry> room;                 // sized by the caller: the entries of the size line
    std::vector<std::pair<uint64_t, uint64_t>> batches;  // where each batch's entries start, and how many
    bool whole = false;                                  // every entry kept (else not one is to be used)
};

// The first pass, started: every entry line checked, each gene's entries
// counted into counts (zeros, shape.genes of them), values beyond the float
// range noted in beyond. With kept given, the entries are kept there too
// while they fit in its room.
ThreadedPass count_entries_threaded(mtx_pass::MtxPass& pass, const MtxShape& shape, const MtxSize& size,
                                    std::vector<uint64_t>& counts, mtx_pass::ValuesBeyondRange& beyond,
                                    uint32_t threads, LoadFailure* failure, KeptEntries* kept = nullptr);

// The second pass from the entries the first one kept, as place_entries_threaded
// places them from the file.
ThreadedPass place_kept_entries(const KeptEntries& kept, const MtxShape& shape, SparseTable* table,
                                std::vector<uint8_t>& unsorted, uint32_t threads);

// The second pass, started: every entry at its place in the table sized by
// the first pass; genes whose entries are not in ascending column order are
// marked in unsorted (zeros, shape.genes of them).
ThreadedPass place_entries_threaded(mtx_pass::MtxPass& pass, const MtxShape& shape, SparseTable* table,
                                    std::vector<uint8_t>& unsorted, uint32_t threads, LoadFailure* failure);
