// Which pair kernel runs: the one for the widest instruction set the
// processor has, as a plain function of its features.
#pragma once

#include "cpu_features.h"
#include "mi_engine_choice.h"
#include "mi_engine_data.h"

// The kernel that runs for `wanted` on a processor with `features`: the one
// wanted where the processor has its instruction set, else the widest below
// it that it has; Automatic wants the widest. Never Automatic.
MiKernelChoice mi_kernel_for(MiKernelChoice wanted, CpuFeatureSet features);

// The kernel to run for `wanted` on this processor.
MiRowKernel mi_row_kernel(MiKernelChoice wanted);

// The kernels themselves, one per instruction set (instruction_sets.inc);
// call one only where mi_kernel_for chose it.
MiRowKernel mi_portable_kernel();
MiRowKernel mi_popcnt_kernel();
MiRowKernel mi_avx2_kernel();
