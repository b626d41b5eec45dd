// Asks the system to back a large block with 2 MiB pages, where it gives them
// on request: a block written all over then takes hundreds of times fewer page
// faults and address-cache misses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

inline constexpr uintptr_t kHugePage = uintptr_t{1} << 21;

// Advises the whole 2 MiB pages inside [start, start + bytes); does nothing
// where the system has no such advice.
inline void advise_huge_pages(const void* start, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto address = reinterpret_cast<uintptr_t>(start);
    const uintptr_t first = (address + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (address + bytes) & ~(kHugePage - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

// A block of `bytes` starting on a 2 MiB boundary, its whole 2 MiB pages
// advised; with round_up the block is first rounded up to whole 2 MiB pages,
// so that its tail is on one too. Not written. Throws std::bad_alloc; freed
// by free_on_huge_pages.
inline void* allocate_on_huge_pages(size_t bytes, bool round_up)
{
    if (round_up) bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* block = ::operator new(bytes, std::align_val_t{kHugePage});
    advise_huge_pages(block, bytes);
    return block;
}

inline void free_on_huge_pages(void* block) noexcept { ::operator delete(block, std::align_val_t{kHugePage}); }

// A zeroed block of bytes on whole 2 MiB pages, advised: a block of a
// megabyte or so, written at once, takes one page fault instead of hundreds.
struct HugePageDelete {
    void operator()(char* block) const { free_on_huge_pages(block); }
};
using HugePageBytes = std::unique_ptr<char[], HugePageDelete>;

inline HugePageBytes huge_page_bytes(size_t bytes)
{
    HugePageBytes block(static_cast<char*>(allocate_on_huge_pages(bytes, true)));
    std::memset(block.get(), 0, bytes);
    return block;
}
