// Tables that put the engine to the test, and the kernels it can be run on.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "mi/mi_dispatch.h"

using Rows = std::vector<std::vector<float>>;
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();
inline const float kInf = std::numeric_limits<float>::infinity();

// Genes of many kinds over N samples: spread over all bins, in one to three
// bins, on bin edges, mostly missing, constant, expression-like with shared
// factors, and exact or near copies of earlier genes.
inline Rows mixed_genes(uint32_t genes, uint32_t N, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> anywhere(-1.5f, 18.0f);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const float edges[] = {0.0f, 1.0f, 15.999999f, 16.0f, -2.0f, kNaN, 0.5f, 1.0000001f, 15.0f, 16.5f, kInf, -kInf, 2.0f};
    std::vector<float> factor(N);
    for (float& f : factor) f = normal(random);
    Rows rows;
    for (uint32_t g = 0; g < genes; ++g) {
        std::vector<float> v(N);
        const int kind = g < 2 ? g : pick(random) % 9;
        const float base = 1.0f + float(pick(random) % 14);
        for (uint32_t s = 0; s < N; ++s) {
            switch (kind) {
            case 0: v[s] = anywhere(random); break;
            case 1: v[s] = base + float(pick(random) % 3); break;
            case 2: v[s] = edges[pick(random) % 13]; break;
            case 3: v[s] = pick(random) % 4 == 0 ? base : kNaN; break;
            case 4: v[s] = base; break;
            case 5: v[s] = base + 0.8f * factor[s] + 0.4f * normal(random); break;
            case 6: v[s] = g > 0 ? rows[pick(random) % g][s] : 0.0f; break;
            case 7: v[s] = base + float(pick(random) % 2) + (pick(random) % 2 ? 0.5f : 0.0f); break;
            default: v[s] = base + (normal(random) > 0.5f ? 1.0f : 0.0f) + (s % 2 ? 0.0f : 2.0f); break;
            }
        }
        if (kind == 6 && g > 0) {
            v = rows[pick(random) % g];
            if (pick(random) % 2 && N > 0) v[pick(random) % N] += 1.0f;  // a near copy
        }
        rows.push_back(v);
    }
    return rows;
}

// The kernels this processor can run, the portable one always among them.
inline std::vector<MiKernelChoice> runnable_kernels()
{
    std::vector<MiKernelChoice> kernels{MiKernelChoice::Portable};
    if (mi_cpu_has_popcnt()) kernels.push_back(MiKernelChoice::Popcnt);
    if (mi_cpu_has_avx2()) kernels.push_back(MiKernelChoice::Avx2);
    return kernels;
}

class ForcedKernel {
public:
    explicit ForcedKernel(MiKernelChoice choice) { mi_force_kernel(choice); }
    ~ForcedKernel() { mi_force_kernel(MiKernelChoice::Automatic); }
};

