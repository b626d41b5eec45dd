#include "memory_check.h"

#include <unistd.h>

uint64_t physical_memory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

bool matrix_fits_in_memory(uint32_t n)
{
    const uint64_t memory = physical_memory();
    const uint64_t needed = uint64_t{n} * n + uint64_t{n} * sizeof(int8_t*);
    return memory == 0 || needed <= memory;
}
