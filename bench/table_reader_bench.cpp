#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "p_libdata.h"
#include "p_libutil.h"
#include "synthetic_table.h"
#include "table/table_load.h"
#include "text_copy.h"
#include "table/value_fields.h"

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

// The reader as it was before reading in blocks: std::getline, the C-string
// trims, a vector of fields per line and atof. Kept to measure against, for
// tables with the header on their first line and no blank lines.
int32_t read_line_by_line(const char* path, GeneTable* table, const std::function<void()>& between_passes)
{
    const auto next_line = [](std::ifstream& in, std::string& line) {
        if (!std::getline(in, line)) return false;
        trim(line.data());
        line.resize(std::strlen(line.c_str()));
        return true;
    };
    const auto split = [](std::string& line) {
        std::vector<char*> fields{line.data()};
        for (char& ch : line) {
            if (ch == '\t') {
                ch = '\0';
                fields.push_back(&ch + 1);
            }
        }
        return fields;
    };
    uint32_t count = 0;
    uint32_t ncols = 0;
    char** colnames = nullptr;
    std::string line;
    {
        std::ifstream in(path);
        while (next_line(in, line)) {
            if (line.empty()) continue;
            if (colnames != nullptr || line.find("ID") == std::string::npos || line.find("Name") == std::string::npos) {
                ++count;
                continue;
            }
            for (char& ch : line)
                if (ch == '/') ch = '_';
            const std::vector<char*> fields = split(line);
            ncols = static_cast<uint32_t>(fields.size() - 2);
            colnames = new char*[ncols];
            for (uint32_t k = 0; k < ncols; ++k) colnames[k] = copy_text(fields[k + 2]);
        }
    }
    between_passes();
    GeneTable records = new GeneRecord[count + 1]();
    std::ifstream in(path);
    bool header_seen = false;
    uint32_t filled = 0;
    while (filled < count && next_line(in, line)) {
        if (line.empty()) continue;
        if (!header_seen && line.find("ID") != std::string::npos && line.find("Name") != std::string::npos) {
            header_seen = true;
            continue;
        }
        const std::vector<char*> fields = split(line);
        GeneRecord& record = records[filled++];
        record._id = copy_text(fields[0]);
        record._name = copy_text(fields.size() > 1 ? fields[1] : "");
        record._values = new float[ncols];
        record._ncols = ncols;
        record._mask = new uint8_t[ncols]();
        for (uint32_t j = 0; j < ncols; ++j) {
            const size_t field = j + 2;
            if (field >= fields.size() || fields[field][0] == 'N' || fields[field][0] == 'n') {
                record._values[j] = float_nan;
            } else {
                record._values[j] = static_cast<float>(std::atof(fields[field]));
                record._mask[j] = 1;
                ++record._npresent;
            }
        }
        record._colnames = colnames;
    }
    *table = records;
    return static_cast<int32_t>(count);
}

enum class Reader { Blocks, BlocksPortable, BlocksGzip, LineByLine };

// Both passes of a reader over a table file of n genes by N samples.
// bytes_per_second is the table text per pass, averaged over the two passes;
// first_pass and second_pass give each pass alone (thread CPU time, bytes of
// table text per second).
void read_table_file(benchmark::State& state, Reader reader)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const uint32_t samples = static_cast<uint32_t>(state.range(1));
    const std::string text = synthetic_table_text(n, samples);
    const auto path = std::filesystem::temp_directory_path() / "tolbrane-bench-read.txt";
    std::ofstream(path, std::ios::binary) << (reader == Reader::BlocksGzip ? gzip_text(text) : text);

    double first_pass = 0;
    double second_pass = 0;
    double between = 0;
    LoadTuning tuning;
    tuning.between_passes = [&] { between = thread_seconds(); };
    if (reader == Reader::BlocksPortable) tuning.scanner = scan_value_fields_portable;
    for (auto _ : state) {
        GeneTable table = nullptr;
        ReadReport report;
        const double started = thread_seconds();
        if (reader == Reader::LineByLine)
            read_line_by_line(path.c_str(), &table, tuning.between_passes);
        else
            load_table(path.c_str(), &table, &report, tuning);
        const double ended = thread_seconds();
        first_pass += between - started;
        second_pass += ended - between;
        if (table == nullptr || gene_count(table) != n) throw std::runtime_error("the benchmark table did not load");
        free_table(table);
    }
    const double bytes = double(text.size()) * double(state.iterations());
    state.SetBytesProcessed(int64_t(2 * bytes));
    state.counters["first_pass"] = bytes / first_pass;
    state.counters["second_pass"] = bytes / second_pass;
    std::filesystem::remove(path);
}

void BM_ReadTable(benchmark::State& state) { read_table_file(state, Reader::Blocks); }
// Value fields read without AVX2, as on machines that lack it.
void BM_ReadTablePortable(benchmark::State& state) { read_table_file(state, Reader::BlocksPortable); }
void BM_ReadGzipTable(benchmark::State& state) { read_table_file(state, Reader::BlocksGzip); }
void BM_ReadTableLineByLine(benchmark::State& state) { read_table_file(state, Reader::LineByLine); }

BENCHMARK(BM_ReadTable)
    ->Args({20000, 24})
    ->Args({12625, 128})
    ->Args({2000, 500})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTablePortable)
    ->Args({20000, 24})
    ->Args({12625, 128})
    ->Args({2000, 500})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGzipTable)->Args({20000, 24})->Args({2000, 500})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTableLineByLine)->Args({20000, 24})->Args({2000, 500})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

}  // namespace
