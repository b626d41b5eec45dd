// Writes a synthetic table for the benchmarks.
//
//   make_table GENES SAMPLES [SEED] > table.txt
//     a table like log2 expression data, on standard output;
//   make_table --single-cell GENES CELLS [SEED] [--zeros SHARE] [--constant SHARE] [--log] [--tsv FILE]
//              [--mtx DIR [--gzip[=LEVEL]]]
//     single-cell counts (about SHARE zeros, default 0.93; with --constant
//     about that share of the genes all zero) written as the
//     tab-separated table FILE and/or as the 10x directory DIR (matrix.mtx,
//     features.tsv, barcodes.tsv; with --gzip each as NAME.gz, level 1 unless
//     given). With --log the values are log2(count / size factor + 1), as
//     normalised tables hold them (a "real" matrix). The same seed gives the
//     same counts in both forms. The table is
//     generated gene by gene for FILE and cell by cell for DIR, never held:
//     20,000 x 100,000 cells fit in a few hundred megabytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "single_cell_files.h"
#include "synthetic_table.h"

namespace {

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s GENES SAMPLES [SEED]\n"
                 "       %s --single-cell GENES CELLS [SEED] [--zeros SHARE] [--constant SHARE] [--log] [--tsv FILE] "
                 "[--mtx DIR [--gzip[=LEVEL]]]\n",
                 program, program);
    return 2;
}

int single_cell(int argc, char** argv)
{
    SingleCellSettings settings;
    std::string tsv;
    std::string mtx;
    int gzip_level = 0;
    int numbers = 0;
    for (int k = 2; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--tsv" && k + 1 < argc) {
            tsv = argv[++k];
        } else if (arg == "--mtx" && k + 1 < argc) {
            mtx = argv[++k];
        } else if (arg == "--zeros" && k + 1 < argc) {
            settings.zeros = std::strtod(argv[++k], nullptr);
        } else if (arg == "--constant" && k + 1 < argc) {
            settings.constant = std::strtod(argv[++k], nullptr);
        } else if (arg == "--log") {
            settings.log = true;
        } else if (arg == "--gzip") {
            gzip_level = 1;
        } else if (arg.rfind("--gzip=", 0) == 0) {
            gzip_level = std::atoi(arg.c_str() + 7);
            if (gzip_level < 1 || gzip_level > 9) return usage(argv[0]);
        } else if (numbers < 3 && !arg.empty() && arg[0] != '-') {
            const unsigned long long value = std::strtoull(arg.c_str(), nullptr, 10);
            if (numbers == 0) settings.genes = static_cast<uint32_t>(value);
            if (numbers == 1) settings.cells = static_cast<uint32_t>(value);
            if (numbers == 2) settings.seed = value;
            ++numbers;
        } else {
            return usage(argv[0]);
        }
    }
    if (numbers < 2 || settings.genes == 0 || settings.cells == 0 || (tsv.empty() && mtx.empty()))
        return usage(argv[0]);
    const SingleCellTable table(settings);
    std::string failure;
    if ((!tsv.empty() && !write_single_cell_tsv(table, tsv, &failure)) ||
        (!mtx.empty() && !write_single_cell_10x(table, mtx, gzip_level, &failure))) {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--single-cell") == 0) return single_cell(argc, argv);
    if (argc < 3) return usage(argv[0]);
    const uint32_t genes = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const uint32_t samples = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const std::string text = synthetic_table_text(genes, samples, seed);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
