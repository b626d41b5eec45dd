// Tables that put the engine to the test, and the kernels it can be run on.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "mi/mi_dispatch.h"
#include "mi/mi_engine_choice.h"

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
    std::vector<MiKernelChoice> kernels;
    for (const MiKernelChoice kernel : {MiKernelChoice::Portable, MiKernelChoice::Popcnt, MiKernelChoice::Avx2})
        if (mi_kernel_for(kernel, cpu_features()) == kernel) kernels.push_back(kernel);
    return kernels;
}

// Single-cell-like genes over N samples: counts mostly 0 (99% and 90% zeros,
// all zeros, one nonzero value), genes mostly at another value (a dominant
// bin other than 0), mostly missing (bin 0 again), a few dense genes spread
// over many bins, and copies of earlier genes with a value changed.
inline Rows sparse_genes(uint32_t genes, uint32_t N, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::geometric_distribution<int> counts(0.35);
    Rows rows;
    for (uint32_t g = 0; g < genes; ++g) {
        std::vector<float> v(N, 0.0f);
        const int kind = g < 7 ? static_cast<int>(g) : static_cast<int>(random() % 7);
        const float zero_share = kind == 0 ? 0.99f : 0.9f;
        for (uint32_t s = 0; s < N; ++s) {
            switch (kind) {
            case 0:
            case 1: v[s] = uniform(random) < zero_share ? 0.0f : float(1 + counts(random)); break;
            case 2: break;  // all zeros
            case 3: v[s] = s == g % N ? 7.0f : 0.0f; break;
            case 4: v[s] = uniform(random) < 0.93f ? 5.5f : float(counts(random)); break;
            case 5: v[s] = uniform(random) < 0.9f ? kNaN : 3.0f + float(counts(random)); break;
            default: v[s] = 16.5f * uniform(random); break;
            }
        }
        if (g >= 10 && random() % 4 == 0) {
            v = rows[random() % g];
            v[random() % N] += 1.0f;
        }
        rows.push_back(v);
    }
    return rows;
}

// Every way the engine can be run here: each kernel the processor supports,
// with the genes held each the cheaper way or all by their exceptions.
inline std::vector<MiEngineChoice> engine_ways()
{
    std::vector<MiEngineChoice> ways;
    for (const MiKernelChoice kernel : runnable_kernels())
        for (const MiGeneForms forms : {MiGeneForms::Cheapest, MiGeneForms::ExceptionsOnly})
            ways.push_back(MiEngineChoice{kernel, forms});
    return ways;
}

inline std::string describe(const MiEngineChoice& way)
{
    const char* kernels[] = {"automatic", "portable", "popcnt", "avx2"};
    const char* forms[] = {"cheapest forms", "exceptions"};
    return std::string(kernels[static_cast<int>(way.kernel)]) + " kernel, " + forms[static_cast<int>(way.forms)];
}
