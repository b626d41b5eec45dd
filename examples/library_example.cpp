// Links the genes of an expression table by Pearson correlation and writes the full matrix.
#include <cstdio>

#include "p_libadvdata.h"

int main(int argc, char** argv)
{
    const char* input = argc > 1 ? argv[1] : "examples/expression.txt";
    const char* output = argc > 2 ? argv[2] : "correlation.matrix";
    GeneTable table = nullptr;
    if (read_table(input, &table) < 0) {
        std::printf("cannot load %s\n", input);
        return 1;
    }
    const uint32_t n = gene_count(table);
    AssocMatrix matrix = create_assoc_matrix(n);
    uint8_t* links = new uint8_t[n];
    float* sums = new float[n];
    const float threshold = 0.9f;
    build_correlation_matrix(table, links, sums, n, 1, threshold, matrix);
    const bool written = write_matrix(output, table, n, matrix);
    delete[] sums;
    delete[] links;
    free_assoc_matrix(matrix, n);
    free_table(table);
    return written ? 0 : 1;
}
