// Scores an expression table through the installed library and prints the
// linked pairs in the layout of the tool's pair list, so the two can be
// compared byte for byte.
#include <cstdio>

#include <tolbrane/p_libadvdata.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s TABLE\n", argv[0]);
        return 2;
    }
    GeneTable table = nullptr;
    if (read_table(argv[1], &table) < 0) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    const uint32_t n = gene_count(table);
    AssocMatrix MI = create_assoc_matrix(n);
    const float threshold = 0.95f;
    build_mi_matrix(table, n, threshold, MI);

    std::printf("%-14s\t%-14s\t%s\n", "\"ID1\"", "\"ID2\"", "Correlation(*100)");
    for (uint32_t i = 0; i + 1 < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            if (MI[j][i] != 0) std::printf("%-14s\t%-14s\t%d\n", table[i]._id, table[j]._id, MI[i][j]);

    free_assoc_matrix(MI, n);
    free_table(table);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
