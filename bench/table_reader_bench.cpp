#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// The generator's table with every value written with 9 to 16 significant
// digits instead of the generator's three decimals: many fields too long for
// the short-decimal path.
std::string long_decimal_text(uint32_t genes, uint32_t samples)
{
    const std::string table = synthetic_table_text(genes, samples);
    std::string text;
    text.reserve(table.size() * 3);
    uint64_t state = 12345;
    const auto next = [&state] {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    const size_t header_end = table.find('\n') + 1;
    text.append(table, 0, header_end);
    char number[40];
    size_t field = 0;
    for (size_t p = header_end; p < table.size();) {
        const size_t stop = table.find_first_of("\t\n", p);
        const std::string value = table.substr(p, stop - p);
        if (field < 2 || value == "NA") {
            text += value;
        } else {
            // The generator's value, its unwritten decimals filled in at random.
            const double jitter = (double(next() >> 11) * 0x1.0p-53 - 0.5) * 1e-3;
            const double x = std::fabs(std::strtod(value.c_str(), nullptr) + jitter);
            const int digits = 9 + int(next() % 8);
            const int whole = x < 1 ? 1 : int(std::floor(std::log10(x))) + 1;
            std::snprintf(number, sizeof number, "%.*f", digits - whole, x);
            text += number;
        }
        text += table[stop];
        field = table[stop] == '\n' ? 0 : field + 1;
        p = stop + 1;
    }
    return text;
}

enum class TableKind : int64_t { Generated, LongDecimals };

std::string table_text(uint32_t genes, uint32_t samples, TableKind kind)
{
    return kind == TableKind::LongDecimals ? long_decimal_text(genes, samples) : synthetic_table_text(genes, samples);
}

// The share of value fields that the scanner leaves to the general
// conversion (read_value_field): present fields other than short decimals.
double general_share(const std::string& text, ValueScanner scanner)
{
    uint64_t fields = 0;
    uint64_t general = 0;
    std::vector<char> line;
    std::vector<FieldDigits> digits;
    std::vector<double> divisors;
    std::vector<OtherField> others;
    std::vector<const char*> stops;
    size_t p = text.find('\n') + 1;
    while (p < text.size()) {
        size_t end = text.find('\n', p);
        if (end == std::string::npos) end = text.size();
        line.assign(text.begin() + std::ptrdiff_t(p), text.begin() + std::ptrdiff_t(end));
        const size_t length = line.size();
        line.resize(length + kScanReadAhead + 1, '\0');
        const char* const first = line.data();
        const char* const id_end = static_cast<const char*>(std::memchr(first, '\t', length));
        const char* const name_end =
            static_cast<const char*>(std::memchr(id_end + 1, '\t', length - size_t(id_end + 1 - first)));
        const uint32_t ncols = uint32_t(std::count(line.begin(), line.end(), '\t') - 1);
        digits.resize(ncols);
        divisors.resize(ncols);
        others.resize(ncols);
        stops.resize(ncols + kScanStopSlack);
        ValueScan scan{digits.data(), divisors.data(), others.data(), 0, stops.data()};
        fields += scanner(name_end + 1, first + length, ncols, scan);
        for (uint32_t k = 0; k < scan.other_count; ++k) {
            const char lead = *scan.others[k].begin;
            general += lead != 'N' && lead != 'n';
        }
        p = end + 1;
    }
    return double(general) / double(fields);
}

enum class Reader { Blocks, BlocksPortable, BlocksGzip, LineByLine };

// Both passes of a reader over a table file of n genes by N samples.
// bytes_per_second is the table text per pass, averaged over the two passes;
// first_pass and second_pass give each pass alone (thread CPU time, bytes of
// table text per second).
void read_table_file(benchmark::State& state, Reader reader, TableKind kind = TableKind::Generated)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const uint32_t samples = static_cast<uint32_t>(state.range(1));
    const std::string text = table_text(n, samples, kind);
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
        if (table == nullptr || gene_count(table) != n)
            throw std::runtime_error("the benchmark table did not load: " + read_failure_text(report, path.c_str()));
        free_table(table);
    }
    const double bytes = double(text.size()) * double(state.iterations());
    state.SetBytesProcessed(int64_t(2 * bytes));
    state.counters["first_pass"] = bytes / first_pass;
    state.counters["second_pass"] = bytes / second_pass;
    if (reader == Reader::Blocks || reader == Reader::BlocksPortable)
        state.counters["general_share"] = general_share(text, tuning.scanner ? tuning.scanner : value_scanner());
    std::filesystem::remove(path);
}

// A baseline for the second pass: memchr for the tabs and
// fast_float::from_chars for every value field of the same table text,
// stored as floats; no records, no missing values, no checks. rate is the
// table text per second of thread CPU time.
void memchr_fast_float(benchmark::State& state, TableKind kind)
{
    const uint32_t samples = static_cast<uint32_t>(state.range(1));
    const std::string text = table_text(static_cast<uint32_t>(state.range(0)), samples, kind);
    std::vector<float> values(samples);
    double seconds = 0;
    for (auto _ : state) {
        const double started = thread_seconds();
        const char* p = text.data() + text.find('\n') + 1;
        const char* const end = text.data() + text.size();
        while (p < end) {
            const char* line_end = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (line_end == nullptr) line_end = end;
            uint32_t field = 0;
            for (;;) {
                const char* tab = static_cast<const char*>(std::memchr(p, '\t', size_t(line_end - p)));
                const char* const stop = tab != nullptr ? tab : line_end;
                if (field >= 2 && field - 2 < samples) {
                    double value = 0;
                    fast_float::from_chars(p, stop, value);
                    values[field - 2] = static_cast<float>(value);
                }
                ++field;
                if (tab == nullptr) break;
                p = tab + 1;
            }
            benchmark::DoNotOptimize(values.data());
            benchmark::ClobberMemory();
            p = line_end + 1;
        }
        seconds += thread_seconds() - started;
    }
    state.SetBytesProcessed(int64_t(text.size()) * int64_t(state.iterations()));
    state.counters["rate"] = double(text.size()) * double(state.iterations()) / seconds;
}

void BM_ReadTable(benchmark::State& state) { read_table_file(state, Reader::Blocks); }
// Value fields read without AVX2, as on machines that lack it.
void BM_ReadTablePortable(benchmark::State& state) { read_table_file(state, Reader::BlocksPortable); }
void BM_ReadGzipTable(benchmark::State& state) { read_table_file(state, Reader::BlocksGzip); }
void BM_ReadTableLineByLine(benchmark::State& state) { read_table_file(state, Reader::LineByLine); }
// The generator's table with values of 9 to 16 digits.
void BM_ReadLongDecimals(benchmark::State& state)
{
    read_table_file(state, Reader::Blocks, TableKind::LongDecimals);
}
void BM_ReadLongDecimalsPortable(benchmark::State& state)
{
    read_table_file(state, Reader::BlocksPortable, TableKind::LongDecimals);
}
void BM_MemchrFastFloat(benchmark::State& state) { memchr_fast_float(state, TableKind::Generated); }
void BM_MemchrFastFloatLongDecimals(benchmark::State& state) { memchr_fast_float(state, TableKind::LongDecimals); }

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
BENCHMARK(BM_ReadLongDecimals)->Args({12625, 128})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLongDecimalsPortable)->Args({12625, 128})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrFastFloat)->Args({12625, 128})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrFastFloatLongDecimals)->Args({12625, 128})->Unit(benchmark::kMillisecond);

}  // namespace
