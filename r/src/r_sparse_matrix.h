// The Matrix package's dgCMatrix (genes x samples, compressed by column) as
// the library's compressed gene rows, and a sparse table as a dgCMatrix.
#pragma once

#include <Rcpp.h>

#include <cstdint>
#include <vector>

#include "tolbrane.h"

// The slots of a dgCMatrix, borrowed from R: column c's entries are
// [p[c], p[c + 1]), entry e of row (gene) i[e] with value x[e].
struct DgcMatrix {
    uint32_t genes = 0;
    uint32_t samples = 0;
    uint64_t entries = 0;
    const int* p = nullptr;
    const int* i = nullptr;
    const double* x = nullptr;
};

// The slots of matrix, checked so that no index leads out of them: slot
// types and lengths, column starts that never fall, rows in range and
// ascending within each column. Throws Rcpp::exception saying what is wrong.
DgcMatrix dgc_matrix(SEXP matrix);

// The entries gene by gene, in the layout bin_sparse_values reads: each
// gene's sample columns ascending, values rounded to float (NA and NaN stay
// NaN, a missing value). 8 bytes per entry and 8 per gene.
struct GeneRows {
    std::vector<uint64_t> starts;
    std::vector<uint32_t> columns;
    std::vector<float> values;
};
GeneRows gene_rows(const DgcMatrix& matrix);

// Writes the values gene after gene (genes x samples, row-major) into rows,
// 0 where an entry is not listed.
void fill_gene_rows(const DgcMatrix& matrix, float* rows);

// A new dgCMatrix, genes x samples, of the table's entries, with dimnames
// (ids, samples): the table's compressed gene rows are the compressed columns
// of its transpose, so its entries are put in column order once, never
// dense. Allocates R objects only: call it inside unwindProtect. The table
// must hold fewer than 2^31 entries.
SEXP new_dgc_matrix(const SparseTable& table, SEXP ids, SEXP samples);
