#include "cpu_features.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define TOLBRANE_READ_CPUID 1
#endif

namespace {

#if defined(TOLBRANE_READ_CPUID)

// Bits of the CPUID leaves read here.
constexpr uint32_t kLeaf1Fma = 1u << 12, kLeaf1Sse42 = 1u << 20, kLeaf1Popcnt = 1u << 23, kLeaf1Osxsave = 1u << 27,
                   kLeaf1Avx = 1u << 28;
constexpr uint32_t kLeaf7Bmi1 = 1u << 3, kLeaf7Avx2 = 1u << 5, kLeaf7Bmi2 = 1u << 8;
constexpr uint32_t kExtendedLzcnt = 1u << 5;

// Whether the operating system saves the SSE and AVX registers (XCR0 bits 1, 2).
bool vector_state_saved(uint32_t leaf1_ecx)
{
    if ((leaf1_ecx & kLeaf1Osxsave) == 0) return false;
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6u) == 6u;
}

CpuFeatureSet read_cpu_features()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return 0;
    CpuFeatureSet features = 0;
    if (c & kLeaf1Sse42) features |= cpu::Sse42;
    if (c & kLeaf1Popcnt) features |= cpu::Popcnt;
    const bool vectors = vector_state_saved(c);
    if (vectors && (c & kLeaf1Avx)) features |= cpu::Avx;
    if (vectors && (c & kLeaf1Fma)) features |= cpu::Fma;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0) {
        if (vectors && (b & kLeaf7Avx2)) features |= cpu::Avx2;
        if (b & kLeaf7Bmi1) features |= cpu::Bmi1;
        if (b & kLeaf7Bmi2) features |= cpu::Bmi2;
    }
    if (__get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & kExtendedLzcnt)) features |= cpu::Lzcnt;
    return features;
}

#else

CpuFeatureSet read_cpu_features() { return 0; }

#endif

}  // namespace

CpuFeatureSet cpu_features()
{
    static const CpuFeatureSet features = read_cpu_features();
    return features;
}
