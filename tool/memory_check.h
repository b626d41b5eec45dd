// Whether the association matrix can fit at all.
#pragma once

#include <cstdint>

// The machine's physical memory in bytes; 0 when unknown.
uint64_t physical_memory();

// False when n rows of n bytes and their row pointers are more than the
// physical memory: Linux overcommits, so such an allocation may succeed and
// the process be killed later instead.
bool matrix_fits_in_memory(uint32_t n);
