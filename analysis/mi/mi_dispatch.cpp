#include "mi_dispatch.h"

MiKernelChoice mi_kernel_for(MiKernelChoice wanted, CpuFeatureSet features)
{
    if (wanted == MiKernelChoice::Portable) return MiKernelChoice::Portable;
    if (wanted != MiKernelChoice::Popcnt && cpu::runs(features, cpu::kAvx2Set)) return MiKernelChoice::Avx2;
    if (cpu::runs(features, cpu::kPopcntSet)) return MiKernelChoice::Popcnt;
    return MiKernelChoice::Portable;
}

MiRowKernel mi_row_kernel(MiKernelChoice wanted)
{
    switch (mi_kernel_for(wanted, cpu_features())) {
    case MiKernelChoice::Avx2: return mi_avx2_kernel();
    case MiKernelChoice::Popcnt: return mi_popcnt_kernel();
    default: return mi_portable_kernel();
    }
}
