// A whole run with one of the library's matrix builders, for run.sh's
// reference section: reads a table, fills the n x n matrix with the
// straightforward builder or with the engine, and writes its pair list (the
// pairs i < j whose lower cell is nonzero, with the upper cell) in the lines
// of the tool's pair list after its header: the two IDs, each padded to 14
// characters, and the score x 100, separated by tabs.
//
//   matrix_run reference|engine TABLE OUT [THREADS] [THRESHOLD]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "p_libadvdata.h"
#include "p_libdata.h"

namespace {

bool write_pairs(const char* path, GeneTable table, uint32_t n, AssocMatrix MI)
{
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) return false;
    for (uint32_t i = 0; i + 1 < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            if (MI[j][i] != 0) std::fprintf(out, "%-14s\t%-14s\t%d\n", table[i]._id, table[j]._id, MI[i][j]);
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || (std::strcmp(argv[1], "reference") != 0 && std::strcmp(argv[1], "engine") != 0)) {
        std::fprintf(stderr, "usage: %s reference|engine TABLE OUT [THREADS] [THRESHOLD]\n", argv[0]);
        return 2;
    }
    const bool reference = std::strcmp(argv[1], "reference") == 0;
    GeneTable table = nullptr;
    if (read_table(argv[2], &table) < 0) {
        std::fprintf(stderr, "cannot load %s\n", argv[2]);
        return 1;
    }
    const uint32_t n = gene_count(table);
    const float threshold = argc > 5 ? std::strtof(argv[5], nullptr) : 0.95f;
    AssocMatrix MI = create_assoc_matrix(n);
    if (reference) {
        build_mi_matrix_reference(table, n, threshold, MI);
    } else {
        MiSettings settings;
        init_mi_settings(&settings);
        settings._threads = argc > 4 ? std::atoi(argv[4]) : 1;
        build_mi_matrix_with(table, n, threshold, MI, settings);
    }
    const bool written = write_pairs(argv[3], table, n, MI);
    free_assoc_matrix(MI, n);
    free_table(table);
    if (!written) std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return written ? 0 : 1;
}
