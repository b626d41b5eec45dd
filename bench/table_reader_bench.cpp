#include <benchmark/benchmark.h>
#include <zlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "p_libdata.h"
#include "synthetic_table.h"
#include "table_load.h"

namespace {

double thread_seconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string gzip_text(const std::string& text)
{
    z_stream zs{};
    if (deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string packed(deflateBound(&zs, text.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    const int status = deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return packed;
}

// Both passes of the reader over a table file of n genes by N samples, plain
// or gzip-compressed. bytes_per_second is the table text per pass, averaged
// over the two passes; first_pass and second_pass give each pass alone (CPU
// time, in bytes of table text per second).
void read_table_file(benchmark::State& state, bool compressed)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const uint32_t samples = static_cast<uint32_t>(state.range(1));
    const std::string text = synthetic_table_text(n, samples);
    const auto path = std::filesystem::temp_directory_path() / "tolbrane-bench-read.txt";
    std::ofstream(path, std::ios::binary) << (compressed ? gzip_text(text) : text);

    double first_pass = 0;
    double second_pass = 0;
    double started = 0;
    double between = 0;
    LoadTuning tuning;
    tuning.between_passes = [&] { between = thread_seconds(); };
    for (auto _ : state) {
        GeneTable table = nullptr;
        ReadReport report;
        started = thread_seconds();
        load_table(path.c_str(), &table, &report, tuning);
        const double ended = thread_seconds();
        first_pass += between - started;
        second_pass += ended - between;
        if (table == nullptr) throw std::runtime_error("the benchmark table did not load");
        free_table(table);
    }
    const double bytes = double(text.size()) * double(state.iterations());
    state.SetBytesProcessed(int64_t(2 * bytes));
    state.counters["first_pass"] = bytes / first_pass;
    state.counters["second_pass"] = bytes / second_pass;
    std::filesystem::remove(path);
}

void BM_ReadTable(benchmark::State& state) { read_table_file(state, false); }
void BM_ReadGzipTable(benchmark::State& state) { read_table_file(state, true); }

BENCHMARK(BM_ReadTable)->Args({20000, 24})->Args({2000, 500})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGzipTable)->Args({20000, 24})->Args({2000, 500})->Unit(benchmark::kMillisecond);

}  // namespace
