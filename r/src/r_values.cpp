#include "r_values.h"

#include <Rcpp.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();

// Value k of an R double or integer vector, rounded to float; NA is NaN.
inline float value_of(const double* values, size_t k) { return static_cast<float>(values[k]); }
inline float value_of(const int* values, size_t k)
{
    return values[k] == NA_INTEGER ? kMissing : static_cast<float>(values[k]);
}

// Calls use(values) with the typed values of a double or integer vector.
template <typename Use>
void with_values(SEXP x, Use use)
{
    if (TYPEOF(x) == REALSXP)
        use(static_cast<const double*>(REAL(x)));
    else
        use(static_cast<const int*>(INTEGER(x)));
}

}  // namespace

RValues::RValues(SEXP x)
{
    if (Rf_isS4(x)) {
        sparse_ = dgc_matrix(x);
        genes_ = sparse_.genes;
        samples_ = sparse_.samples;
        return;
    }
    SEXP dims = Rf_getAttrib(x, R_DimSymbol);
    if ((TYPEOF(x) != REALSXP && TYPEOF(x) != INTSXP) || TYPEOF(dims) != INTSXP || XLENGTH(dims) != 2)
        throw Rcpp::exception("x must be a numeric matrix or a dgCMatrix", false);
    dense_ = x;
    genes_ = static_cast<uint32_t>(INTEGER(dims)[0]);
    samples_ = static_cast<uint32_t>(INTEGER(dims)[1]);
}

InputTable RValues::records() const
{
    const size_t genes = genes_, samples = samples_;
    return InputTable::of_values(genes_, samples_, {}, {}, {}, [&](float* rows) {
        if (dense_ == nullptr) return fill_gene_rows(sparse_, rows);
        // R's matrix is read column by column, each gene's row written.
        with_values(dense_, [&](const auto* values) {
            for (size_t k = 0; k < samples; ++k)
                for (size_t g = 0; g < genes; ++g) rows[g * samples + k] = value_of(values, g + genes * k);
        });
    });
}

BinnedOwner RValues::binned() const
{
    if (dense_ == nullptr) {
        const GeneRows rows = gene_rows(sparse_);
        return BinnedOwner(bin_sparse_values(genes_, samples_, rows.starts.data(), rows.columns.data(),
                                             rows.values.data()),
                           free_binned_table);
    }
    std::vector<float> columns(size_t{genes_} * samples_);
    with_values(dense_, [&](const auto* values) {
        for (size_t k = 0; k < columns.size(); ++k) columns[k] = value_of(values, k);
    });
    return BinnedOwner(bin_float_values(columns.data(), genes_, samples_, 1, genes_), free_binned_table);
}
