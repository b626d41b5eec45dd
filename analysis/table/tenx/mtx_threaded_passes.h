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

enum class ThreadedPass {
    kDone,
    kFailed,              // reading failed; the reason is set
    kAgainOnOneThread,    // the pass must be read again on one thread for its reason
};

// The first pass, started: every entry line checked, each gene's entries
// counted into counts (zeros, shape.genes of them), values beyond the float
// range noted in beyond.
ThreadedPass count_entries_threaded(mtx_pass::MtxPass& pass, const MtxShape& shape, const MtxSize& size,
                                    std::vector<uint64_t>& counts, mtx_pass::ValuesBeyondRange& beyond,
                                    uint32_t threads, LoadFailure* failure);

// The second pass, started: every entry at its place in the table sized by
// the first pass; genes whose entries are not in ascending column order are
// marked in unsorted (zeros, shape.genes of them).
ThreadedPass place_entries_threaded(mtx_pass::MtxPass& pass, const MtxShape& shape, SparseTable* table,
                                    std::vector<uint8_t>& unsorted, uint32_t threads, LoadFailure* failure);
