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

bool fits_in_memory(uint64_t bytes)
{
    const uint64_t memory = physical_memory();
    if (memory != 0 && bytes > memory) return false;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const uint64_t in_use = address_space_in_use();
        if (in_use + bytes > static_cast<uint64_t>(limit.rlim_cur)) return false;
    }
    return true;
}

bool matrix_fits_in_memory(uint32_t n) { return fits_in_memory(uint64_t{n} * n + uint64_t{n} * sizeof(int8_t*)); }
