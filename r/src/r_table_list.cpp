#include "r_table_list.h"

#include <Rcpp.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "r_sparse_matrix.h"

namespace {

// The lists below are built inside unwindProtect, where R may jump out when
// memory runs out: they hold nothing but R objects and what they borrow (no
// std::function, no strings).

template <typename Text>
SEXP text_vector(R_xlen_t count, Text text)
{
    SEXP texts = PROTECT(Rf_allocVector(STRSXP, count));
    for (R_xlen_t k = 0; k < count; ++k) SET_STRING_ELT(texts, k, Rf_mkChar(text(k)));
    UNPROTECT(1);
    return texts;
}

// values is given the ids and the samples and returns the values matrix.
template <typename Values>
SEXP named_list(const InputTable& table, Values values)
{
    const std::vector<std::string>& notes = table.notes();
    const char* fields[] = {"ids", "names", "samples", "values", "notes", ""};
    SEXP list = PROTECT(Rf_mkNamed(VECSXP, fields));
    SEXP ids = SET_VECTOR_ELT(list, 0, text_vector(table.gene_count(), [&](R_xlen_t g) { return table.id(g); }));
    SET_VECTOR_ELT(list, 1, text_vector(table.gene_count(), [&](R_xlen_t g) { return table.name(g); }));
    SEXP samples =
        SET_VECTOR_ELT(list, 2, text_vector(table.sample_count(), [&](R_xlen_t k) { return table.sample(k); }));
    SET_VECTOR_ELT(list, 3, values(ids, samples));
    SET_VECTOR_ELT(list, 4, text_vector(static_cast<R_xlen_t>(notes.size()),
                                        [&](R_xlen_t k) { return notes[k].c_str(); }));
    UNPROTECT(1);
    return list;
}

// The gene records' values as R's matrix, column by column.
SEXP dense_values(GeneTable genes, SEXP ids, SEXP samples)
{
    const R_xlen_t n = gene_count(genes), ncols = genes[0]._ncols;
    SEXP values = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(n), static_cast<int>(ncols)));
    double* cells = REAL(values);
    for (R_xlen_t g = 0; g < n; ++g)
        for (R_xlen_t k = 0; k < ncols; ++k) {
            const float v = genes[g]._values[k];
            cells[g + n * k] = std::isnan(v) ? NA_REAL : static_cast<double>(v);
        }
    SEXP dimnames = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(dimnames, 0, ids);
    SET_VECTOR_ELT(dimnames, 1, samples);
    Rf_setAttrib(values, R_DimNamesSymbol, dimnames);
    UNPROTECT(2);
    return values;
}

}  // namespace

SEXP table_list(InputTable table)
{
    if (table.sparse() == nullptr)
        return Rcpp::unwindProtect([&] {
            return named_list(table, [&](SEXP ids, SEXP samples) { return dense_values(table.genes(), ids, samples); });
        });
    const SparseTable& sparse = *table.sparse();
    if (sparse._columns.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw Rcpp::exception(("the 10x matrix lists " + std::to_string(sparse._columns.size()) +
                               " entries; a dgCMatrix holds at most 2147483647")
                                  .c_str(),
                              false);
    return Rcpp::unwindProtect([&] {
        return named_list(table, [&](SEXP ids, SEXP samples) { return new_dgc_matrix(sparse, ids, samples); });
    });
}

SEXP failure_list(const LoadFailure& failure)
{
    const std::string message = load_failure_text(failure);
    return Rcpp::unwindProtect([&] {
        const char* fields[] = {"status", "message", "file", "line", "errno", ""};
        SEXP list = PROTECT(Rf_mkNamed(VECSXP, fields));
        SET_VECTOR_ELT(list, 0, Rf_mkString(load_status_name(failure.status)));
        SET_VECTOR_ELT(list, 1, Rf_mkString(message.c_str()));
        SET_VECTOR_ELT(list, 2, Rf_mkString(failure.file.c_str()));
        SET_VECTOR_ELT(list, 3, Rf_ScalarReal(static_cast<double>(failure.line)));
        SET_VECTOR_ELT(list, 4, Rf_ScalarInteger(failure.error));
        UNPROTECT(1);
        return list;
    });
}
