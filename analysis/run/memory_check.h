// Whether what a run is about to allocate can fit at all.
#pragma once

#include <cstdint>

// The machine's physical memory in bytes; 0 when unknown.
uint64_t physical_memory();

// The bytes a run may still allocate: the physical memory, or less what an
// address-space limit (ulimit -v, as batch systems set it) leaves the
// process; UINT64_MAX when neither is known. Linux overcommits, so an
// allocation beyond the physical memory may succeed and the process be
// killed later instead.
uint64_t memory_available();

// False when `bytes` more are beyond memory_available().
bool fits_in_memory(uint64_t bytes);

// n rows of n bytes and their row pointers, and whether they fit.
uint64_t matrix_bytes(uint32_t n);
bool matrix_fits_in_memory(uint32_t n);
