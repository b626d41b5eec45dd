#include <benchmark/benchmark.h>

#include "p_libadvdata.h"
#include "synthetic_table.h"

namespace {

// Whole mutual-information matrix of n genes over N samples.
void BM_BuildMiMatrix(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const uint32_t samples = static_cast<uint32_t>(state.range(1));
    GeneTable table = synthetic_table(n, samples);
    const float threshold = 0.95f;
    for (auto _ : state) {
        AssocMatrix MI = create_assoc_matrix(n);
        build_mi_matrix(table, n, threshold, MI);
        benchmark::DoNotOptimize(MI[0][n - 1]);
        free_assoc_matrix(MI, n);
    }
    state.counters["pairs/s"] =
        benchmark::Counter(double(n) * (n - 1) / 2 * double(state.iterations()), benchmark::Counter::kIsRate);
    free_table(table);
}
BENCHMARK(BM_BuildMiMatrix)->Args({500, 24})->Args({500, 100})->Args({200, 1000})->Unit(benchmark::kMillisecond);

}  // namespace
