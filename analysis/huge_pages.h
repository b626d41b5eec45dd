// Asks the system to back a large block with 2 MiB pages, where it gives them
// on request: a block written all over then takes hundreds of times fewer page
// faults and address-cache misses.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Advises the whole 2 MiB pages inside [start, start + bytes); does nothing
// where the system has no such advice.
inline void advise_huge_pages(const void* start, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHugePage = uintptr_t{1} << 21;
    const auto address = reinterpret_cast<uintptr_t>(start);
    const uintptr_t first = (address + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (address + bytes) & ~(kHugePage - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}
