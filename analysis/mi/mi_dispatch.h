// Which pair kernel runs: chosen once from the processor's features.
#pragma once

#include "mi_engine_data.h"

enum class MiKernelChoice { Automatic, Portable, Popcnt, Avx2 };

// The kernel to run: the widest one the processor supports, or the one forced
// with mi_force_kernel.
MiRowKernel mi_row_kernel();

// Forces a kernel (for tests and benchmarks); Automatic restores the choice by
// processor. Forcing a kernel the processor cannot run gives the widest one
// below it that it can.
void mi_force_kernel(MiKernelChoice choice);

// Whether the processor can run the POPCNT and the AVX2 kernels.
bool mi_cpu_has_popcnt();
bool mi_cpu_has_avx2();

// The kernels themselves, one per instruction set.
MiRowKernel mi_portable_kernel();
MiRowKernel mi_popcnt_kernel();
MiRowKernel mi_avx2_kernel();
