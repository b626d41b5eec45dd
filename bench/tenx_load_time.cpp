// Loads a 10x directory and prints how long each pass over its matrix took:
//   tenx_load_time DIR
// Run under /usr/bin/time -f %M for the peak memory of the load.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "p_libsparse.h"
#include "table/tenx/mtx_matrix.h"
#include "table/tenx/tenx_files.h"

namespace {

// Wall and processor seconds; on a shared machine the second says more.
struct Clock {
    double wall;
    double cpu;
};

Clock now()
{
    timespec cpu;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return Clock{std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                 double(cpu.tv_sec) + 1e-9 * double(cpu.tv_nsec)};
}

std::string since(const Clock& from, const Clock& to)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s (cpu %.2f s)", to.wall - from.wall, to.cpu - from.cpu);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const Clock start = now();
    // The steps of read_10x_directory, with the passes timed apart.
    const std::string directory = tenx_directory_name(argv[1]);
    TenxFiles files;
    SparseTable table;
    LoadFailure failure;
    if (!find_tenx_files(directory, &files, &failure) ||
        !read_name_list(files.features, &table._ids, &table._names, &failure) ||
        !read_name_list(files.barcodes, &table._samples, nullptr, &failure)) {
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        return 1;
    }
    const Clock lists = now();
    Clock first{};
    const MtxShape shape{table._ids.size(), table._samples.size(), files.features, files.barcodes};
    if (!read_mtx_entries(files.matrix, shape, &table, &failure, [&] { first = now(); })) {
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        return 1;
    }
    const Clock end = now();
    std::printf("%u genes x %u cells, %zu entries\nlists %s\nfirst pass %s\nsecond pass and sort %s\ntotal %s\n",
                sparse_gene_count(table), sparse_sample_count(table), table._values.size(), since(start, lists).c_str(),
                since(lists, first).c_str(), since(first, end).c_str(), since(start, end).c_str());
    // The whole load as the tool does it, for comparison, in place of the first.
    table = SparseTable{};
    const Clock again = now();
    SparseTable whole;
    std::string reason;
    if (!read_10x_directory(argv[1], &whole, &reason)) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 1;
    }
    std::printf("read_10x_directory %s\n", since(again, now()).c_str());
    return 0;
}
