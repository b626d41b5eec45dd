// Times the scoring step alone, as the tool runs it: score_time TABLE THREADS
// prints the seconds build_mi_matrix_with takes on the loaded table, then the
// seconds of creating the matrix and scoring (what mi_matrix from Python does).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "p_libadvdata.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TABLE THREADS\n", argv[0]);
        return 2;
    }
    GeneTable table = nullptr;
    if (read_table(argv[1], &table) < 0) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    const uint32_t n = gene_count(table);
    const auto created = std::chrono::steady_clock::now();
    AssocMatrix MI = create_assoc_matrix(n);
    MiSettings settings;
    init_mi_settings(&settings);
    settings._threads = std::atoi(argv[2]);
    const float threshold = 0.95f;
    const auto start = std::chrono::steady_clock::now();
    build_mi_matrix_with(table, n, threshold, MI, settings);
    const auto end = std::chrono::steady_clock::now();
    const std::chrono::duration<double> scoring = end - start, with_matrix = end - created;
    std::printf("%.3f %.3f\n", scoring.count(), with_matrix.count());
    free_assoc_matrix(MI, n);
    free_table(table);
    return 0;
}
