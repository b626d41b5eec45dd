#include "mi_dispatch.h"

#include <atomic>

namespace {

std::atomic<MiKernelChoice> forced{MiKernelChoice::Automatic};

bool detect_avx2()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

}  // namespace

bool mi_cpu_has_avx2()
{
    static const bool has = detect_avx2();
    return has;
}

void mi_force_kernel(MiKernelChoice choice) { forced.store(choice); }

MiRowKernel mi_row_kernel()
{
    const MiKernelChoice choice = forced.load();
    if (choice == MiKernelChoice::Portable || !mi_cpu_has_avx2()) return mi_portable_kernel();
    return mi_avx2_kernel();
}
