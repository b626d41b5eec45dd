#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "p_libdata.h"
#include "synthetic_table.h"

namespace {

// Both passes of the reader over a table file of n genes by N samples.
void BM_ReadTable(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const uint32_t samples = static_cast<uint32_t>(state.range(1));
    const auto path = std::filesystem::temp_directory_path() / "tolbrane-bench-read.txt";
    std::ofstream(path) << synthetic_table_text(n, samples);
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        GeneTable table = nullptr;
        read_table(path.c_str(), &table);
        free_table(table);
    }
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadTable)->Args({20000, 24})->Args({2000, 500})->Unit(benchmark::kMillisecond);

}  // namespace
