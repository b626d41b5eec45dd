// The values and masks of every record a load fills, in one block: a table
// of genes x samples then costs two arrays' worth of page faults, on 2 MiB
// pages where the system gives them, rather than two small allocations a
// gene, and is freed at once.
//
// The records still own their arrays as far as their users can tell:
// free_gene() gives a record's share of its block back, and the block goes
// with the last share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "p_libdata.h"

class RecordArrays {
public:
    // Room for `records` records of ncols values. Throws std::bad_alloc.
    // The caller holds one share, given back with release().
    static RecordArrays* make(uint64_t records, uint32_t ncols);

    // Record k's arrays, given out once each; take() counts the record's
    // share. Any thread.
    float* values(uint64_t k) const { return values_ + k * ncols_; }
    uint8_t* mask(uint64_t k) const { return mask_ + k * ncols_; }
    void take() { shares_.fetch_add(1, std::memory_order_relaxed); }

    // Gives back the caller's share.
    void release();

    // Frees the values and masks of gs[0..n): a block's share given back
    // for arrays of a block, the arrays deleted for any others.
    static void free_arrays(GeneRecord* gs, uint64_t n);

    RecordArrays(const RecordArrays&) = delete;
    RecordArrays& operator=(const RecordArrays&) = delete;

private:
    RecordArrays() = default;
    bool holds(const float* values) const { return values >= values_ && values < values_ + records_ * ncols_; }
    // One share back, under the blocks' lock; the block goes with the last.
    void drop_share();
    void free_block() noexcept;

    uint64_t records_ = 0;
    uint32_t ncols_ = 0;
    void* block_ = nullptr;
    bool aligned_ = false;
    float* values_ = nullptr;
    uint8_t* mask_ = nullptr;
    std::atomic<uint64_t> shares_{1};
};
