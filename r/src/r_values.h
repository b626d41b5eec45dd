// The values R hands the package, genes x samples, as the library's tables:
// a double or integer matrix (held column by column; NA and NaN are missing
// values) or a dgCMatrix of the Matrix package (unlisted values are 0).
#pragma once

#include <Rcpp.h>

#include <cstdint>
#include <memory>

#include "r_sparse_matrix.h"
#include "tolbrane.h"

using BinnedOwner = std::unique_ptr<BinnedTable, void (*)(BinnedTable*)>;

// Borrows x; throws Rcpp::exception for anything but the kinds above (the R
// functions check the arguments first, so that is a safeguard).
class RValues {
public:
    explicit RValues(SEXP x);

    uint32_t genes() const { return genes_; }
    uint32_t samples() const { return samples_; }
    bool is_sparse() const { return dense_ == nullptr; }

    // Gene records over the values rounded to float, without texts: 5 bytes
    // a value (a sparse matrix is made dense).
    InputTable records() const;
    // The values binned for scoring, never dense: a dense matrix through one
    // copy rounded to float (4 bytes a value), a sparse one through its gene
    // rows (8 bytes an entry), each released once binned. Null when it cannot
    // be binned (2^24 samples or more).
    BinnedOwner binned() const;

private:
    SEXP dense_ = nullptr;  // null for a sparse matrix
    DgcMatrix sparse_;
    uint32_t genes_ = 0;
    uint32_t samples_ = 0;
};
