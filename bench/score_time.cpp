// Times the scoring step alone, as the tool runs it: score_time TABLE THREADS
// prints the seconds build_mi_matrix_with takes on the loaded table.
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
    AssocMatrix MI = create_assoc_matrix(n);
    MiSettings settings;
    init_mi_settings(&settings);
    settings._threads = std::atoi(argv[2]);
    const float threshold = 0.95f;
    const auto start = std::chrono::steady_clock::now();
    build_mi_matrix_with(table, n, threshold, MI, settings);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", seconds.count());
    free_assoc_matrix(MI, n);
    free_table(table);
    return 0;
}
