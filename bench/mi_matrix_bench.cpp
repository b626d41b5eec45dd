// The per-pair cost of the mutual-information builders: the reference and the
// fast engine on each of its kernels, on expression-like synthetic tables.
#include <benchmark/benchmark.h>

#include <map>
#include <utility>

#include "cpu_features.h"
#include "mi/mi_dispatch.h"
#include "mi/mi_entry_points.h"
#include "p_libadvdata.h"
#include "synthetic_table.h"

namespace {

// Tables are made once per shape and kept for the whole run.
GeneTable table_of(uint32_t genes, uint32_t samples)
{
    static std::map<std::pair<uint32_t, uint32_t>, GeneTable> tables;
    GeneTable& table = tables[{genes, samples}];
    if (table == nullptr) table = synthetic_table(genes, samples);
    return table;
}

enum Builder { kReference, kPortable, kPopcnt, kAvx2 };

void BM_MiMatrix(benchmark::State& state, Builder builder)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const uint32_t samples = static_cast<uint32_t>(state.range(1));
    const MiKernelChoice kernel = builder == kPortable ? MiKernelChoice::Portable
                                  : builder == kPopcnt ? MiKernelChoice::Popcnt
                                                       : MiKernelChoice::Avx2;
    if (builder != kReference && mi_kernel_for(kernel, cpu_features()) != kernel) {
        state.SkipWithError("this processor does not run the kernel");
        return;
    }
    MiSettings settings;
    init_mi_settings(&settings);
    GeneTable table = table_of(n, samples);
    const float threshold = 0.95f;
    for (auto _ : state) {
        AssocMatrix MI = create_assoc_matrix(n);
        if (builder == kReference)
            build_mi_matrix_reference(table, n, threshold, MI);
        else
            mi_build_matrix(table, n, threshold, MI, settings, MiEngineChoice{kernel, MiGeneForms::Cheapest});
        benchmark::DoNotOptimize(MI[0][n - 1]);
        free_assoc_matrix(MI, n);
    }
    const double pairs = double(n) * (n - 1) / 2;
    state.counters["time/pair"] =
        benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void shapes(benchmark::internal::Benchmark* b)
{
    b->Args({2000, 128})->Args({400, 1000})->Args({120, 10000})->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_MiMatrix, reference, kReference)->Apply(shapes);
BENCHMARK_CAPTURE(BM_MiMatrix, portable, kPortable)->Apply(shapes);
BENCHMARK_CAPTURE(BM_MiMatrix, popcnt, kPopcnt)->Apply(shapes);
BENCHMARK_CAPTURE(BM_MiMatrix, avx2, kAvx2)->Apply(shapes);

}  // namespace
