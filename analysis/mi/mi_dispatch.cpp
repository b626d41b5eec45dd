#include "mi_dispatch.h"

#include <atomic>

namespace {

std::atomic<MiKernelChoice> forced{MiKernelChoice::Automatic};

bool detect(const char* feature)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (feature[0] == 'p') return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("sse4.2");
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt");
#else
    (void)feature;
    return false;
#endif
}

}  // namespace

bool mi_cpu_has_popcnt()
{
    static const bool has = detect("popcnt");
    return has;
}

bool mi_cpu_has_avx2()
{
    static const bool has = detect("avx2");
    return has;
}

void mi_force_kernel(MiKernelChoice choice) { forced.store(choice); }

MiRowKernel mi_row_kernel()
{
    const MiKernelChoice choice = forced.load();
    if (choice == MiKernelChoice::Portable) return mi_portable_kernel();
    if ((choice == MiKernelChoice::Automatic || choice == MiKernelChoice::Avx2) && mi_cpu_has_avx2())
        return mi_avx2_kernel();
    if (mi_cpu_has_popcnt()) return mi_popcnt_kernel();
    return mi_portable_kernel();
}
