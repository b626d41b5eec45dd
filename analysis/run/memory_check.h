// Whether what a run is about to allocate can fit at all.
#pragma once

#include <cstdint>

// The machine's physical memory in bytes; 0 when unknown.
uint64_t physical_memory();

// False when `bytes` more are beyond the physical memory, or beyond what an
// address-space limit (ulimit -v, as batch systems set it) leaves the
// process. Linux overcommits, so an allocation beyond the physical memory
// may succeed and the process be killed later instead.
bool fits_in_memory(uint64_t bytes);

// fits_in_memory for n rows of n bytes and their row pointers.
bool matrix_fits_in_memory(uint32_t n);
