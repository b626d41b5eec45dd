#include "memory_check.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The address space the process holds now, in bytes; 0 when unknown.
uint64_t address_space_in_use()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    return read && page_size > 0 ? pages * static_cast<uint64_t>(page_size) : 0;
}

}  // namespace

uint64_t physical_memory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

uint64_t memory_available()
{
    uint64_t available = physical_memory();
    if (available == 0) available = UINT64_MAX;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const uint64_t in_use = address_space_in_use();
        const uint64_t left = in_use < limit.rlim_cur ? static_cast<uint64_t>(limit.rlim_cur) - in_use : 0;
        if (left < available) available = left;
    }
    return available;
}

bool fits_in_memory(uint64_t bytes) { return bytes <= memory_available(); }

uint64_t matrix_bytes(uint32_t n) { return uint64_t{n} * n + uint64_t{n} * sizeof(int8_t*); }

bool matrix_fits_in_memory(uint32_t n) { return fits_in_memory(matrix_bytes(n)); }
