#include "record_arrays.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "huge_pages.h"

namespace {

// Blocks of 2 MiB and more are rounded up to whole 2 MiB pages, advised:
// at most 2 MiB more for the table, which a load's other allocations dwarf.
constexpr size_t kAlignedBlock = size_t{1} << 21;

// The blocks alive, for free_gene() to tell whose arrays it frees. Never
// destroyed: tables may be freed by other objects' destructors at exit.
std::mutex& blocks_lock()
{
    static auto* const lock = new std::mutex;
    return *lock;
}

std::vector<RecordArrays*>& blocks()
{
    static auto* const alive = new std::vector<RecordArrays*>;
    return *alive;
}

}  // namespace

RecordArrays* RecordArrays::make(uint64_t records, uint32_t ncols)
{
    const uint64_t values = records * ncols;
    if (ncols != 0 && values / ncols != records) throw std::bad_alloc();
    if (values > (SIZE_MAX - kHugePage) / (sizeof(float) + 1)) throw std::bad_alloc();
    const size_t bytes = values * (sizeof(float) + 1);
    auto* arrays = new RecordArrays;
    arrays->records_ = records;
    arrays->ncols_ = ncols;
    try {
        arrays->aligned_ = bytes >= kAlignedBlock;
        arrays->block_ =
            arrays->aligned_ ? allocate_on_huge_pages(bytes, true) : ::operator new(std::max<size_t>(bytes, 1));
        std::lock_guard<std::mutex> hold(blocks_lock());
        blocks().push_back(arrays);
    } catch (...) {
        arrays->free_block();
        delete arrays;
        throw;
    }
    arrays->values_ = static_cast<float*>(arrays->block_);
    arrays->mask_ = reinterpret_cast<uint8_t*>(arrays->values_ + values);
    return arrays;
}

void RecordArrays::drop_share()
{
    if (shares_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::vector<RecordArrays*>& alive = blocks();
    alive.erase(std::find(alive.begin(), alive.end(), this));
    free_block();
    delete this;
}

void RecordArrays::free_block() noexcept
{
    if (block_ == nullptr) return;
    if (aligned_)
        free_on_huge_pages(block_);
    else
        ::operator delete(block_);
}

void RecordArrays::release()
{
    std::lock_guard<std::mutex> hold(blocks_lock());
    drop_share();
}

void RecordArrays::free_arrays(GeneRecord* gs, uint64_t n)
{
    std::lock_guard<std::mutex> hold(blocks_lock());
    RecordArrays* last = nullptr;  // the block of the record before, most likely this one's
    for (uint64_t k = 0; k < n; ++k) {
        GeneRecord& g = gs[k];
        RecordArrays* block = nullptr;
        if (g._values != nullptr) {
            if (last != nullptr && last->holds(g._values)) {
                block = last;
            } else {
                for (RecordArrays* alive : blocks()) {
                    if (alive->holds(g._values)) {
                        block = alive;
                        break;
                    }
                }
            }
        }
        if (block == nullptr) {
            if (g._mask != nullptr) delete[] g._mask;
            if (g._values != nullptr) delete[] g._values;
            continue;
        }
        // The block outlives this share when other shares are out.
        last = block->shares_.load(std::memory_order_relaxed) > 1 ? block : nullptr;
        block->drop_share();
    }
}
