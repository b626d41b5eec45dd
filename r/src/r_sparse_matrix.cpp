#include "r_sparse_matrix.h"

#include <Rcpp.h>

#include <algorithm>
#include <string>

namespace {

[[noreturn]] void not_valid(const std::string& reason)
{
    throw Rcpp::exception(("x is not a valid dgCMatrix: " + reason).c_str(), false);
}

// The slot `name` of matrix, of R type `type`.
SEXP slot_of(SEXP matrix, const char* name, SEXPTYPE type)
{
    SEXP symbol = Rf_install(name);
    if (!R_has_slot(matrix, symbol)) not_valid(std::string("it has no slot ") + name);
    SEXP slot = R_do_slot(matrix, symbol);
    if (TYPEOF(slot) != static_cast<int>(type))
        not_valid(std::string("its slot ") + name + " is of type " + Rf_type2char(TYPEOF(slot)));
    return slot;
}

}  // namespace

DgcMatrix dgc_matrix(SEXP matrix)
{
    SEXP dim = slot_of(matrix, "Dim", INTSXP);
    SEXP p = slot_of(matrix, "p", INTSXP);
    SEXP i = slot_of(matrix, "i", INTSXP);
    SEXP x = slot_of(matrix, "x", REALSXP);
    if (XLENGTH(dim) != 2 || INTEGER(dim)[0] < 0 || INTEGER(dim)[1] < 0) not_valid("its dimensions are not two counts");
    DgcMatrix m;
    m.genes = static_cast<uint32_t>(INTEGER(dim)[0]);
    m.samples = static_cast<uint32_t>(INTEGER(dim)[1]);
    if (XLENGTH(p) != R_xlen_t{m.samples} + 1) not_valid("its column starts are not one more than its columns");
    m.p = INTEGER(p);
    m.i = INTEGER(i);
    m.x = REAL(x);
    if (m.p[0] != 0 || m.p[m.samples] != XLENGTH(i) || XLENGTH(i) != XLENGTH(x))
        not_valid("its column starts do not span its entries");
    m.entries = static_cast<uint64_t>(XLENGTH(i));
    // All starts first: with none falling, every column lies within the entries.
    for (uint32_t c = 0; c < m.samples; ++c)
        if (m.p[c + 1] < m.p[c]) not_valid("its column starts fall at column " + std::to_string(c + 1));
    for (uint32_t c = 0; c < m.samples; ++c)
        for (int e = m.p[c]; e < m.p[c + 1]; ++e)
            if (m.i[e] < 0 || static_cast<uint32_t>(m.i[e]) >= m.genes || (e > m.p[c] && m.i[e] <= m.i[e - 1]))
                not_valid("the rows of column " + std::to_string(c + 1) + " are out of range or out of order");
    return m;
}

GeneRows gene_rows(const DgcMatrix& m)
{
    GeneRows rows;
    // Each gene's entries counted, then placed column after column, so that
    // every gene's columns ascend; starts[g] is gene g's next place meanwhile.
    rows.starts.assign(size_t{m.genes} + 1, 0);
    for (uint64_t e = 0; e < m.entries; ++e) ++rows.starts[static_cast<size_t>(m.i[e]) + 1];
    for (uint32_t g = 0; g < m.genes; ++g) rows.starts[g + 1] += rows.starts[g];
    rows.columns.resize(m.entries);
    rows.values.resize(m.entries);
    for (uint32_t c = 0; c < m.samples; ++c)
        for (int e = m.p[c]; e < m.p[c + 1]; ++e) {
            const uint64_t at = rows.starts[m.i[e]]++;
            rows.columns[at] = c;
            rows.values[at] = static_cast<float>(m.x[e]);
        }
    // Each start has moved on to the next gene's: move them back.
    for (uint32_t g = m.genes; g > 0; --g) rows.starts[g] = rows.starts[g - 1];
    rows.starts[0] = 0;
    return rows;
}

void fill_gene_rows(const DgcMatrix& m, float* rows)
{
    const size_t samples = m.samples;
    std::fill(rows, rows + size_t{m.genes} * samples, 0.0f);
    for (uint32_t c = 0; c < m.samples; ++c)
        for (int e = m.p[c]; e < m.p[c + 1]; ++e)
            rows[static_cast<size_t>(m.i[e]) * samples + c] = static_cast<float>(m.x[e]);
}

SEXP new_dgc_matrix(const SparseTable& table, SEXP ids, SEXP samples)
{
    const uint32_t genes = sparse_gene_count(table), cells = sparse_sample_count(table);
    const auto entries = static_cast<R_xlen_t>(table._columns.size());
    SEXP matrix = PROTECT(R_do_new_object(R_do_MAKE_CLASS("dgCMatrix")));
    SEXP p = PROTECT(Rf_allocVector(INTSXP, R_xlen_t{cells} + 1));
    SEXP i = PROTECT(Rf_allocVector(INTSXP, entries));
    SEXP x = PROTECT(Rf_allocVector(REALSXP, entries));
    int* starts = INTEGER(p);
    int* rows = INTEGER(i);
    double* values = REAL(x);
    // Each cell's entries counted, then placed gene after gene, so that every
    // cell's genes ascend; starts[c] is cell c's next place meanwhile.
    std::fill(starts, starts + cells + 1, 0);
    for (const uint32_t column : table._columns) ++starts[column + 1];
    for (uint32_t c = 0; c < cells; ++c) starts[c + 1] += starts[c];
    for (uint32_t g = 0; g < genes; ++g)
        for (uint64_t e = table._starts[g]; e < table._starts[g + 1]; ++e) {
            const int at = starts[table._columns[e]]++;
            rows[at] = static_cast<int>(g);
            values[at] = table._values[e];
        }
    for (uint32_t c = cells; c > 0; --c) starts[c] = starts[c - 1];
    starts[0] = 0;

    SEXP dim = PROTECT(Rf_allocVector(INTSXP, 2));
    INTEGER(dim)[0] = static_cast<int>(genes);
    INTEGER(dim)[1] = static_cast<int>(cells);
    SEXP dimnames = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(dimnames, 0, ids);
    SET_VECTOR_ELT(dimnames, 1, samples);
    R_do_slot_assign(matrix, Rf_install("p"), p);
    R_do_slot_assign(matrix, Rf_install("i"), i);
    R_do_slot_assign(matrix, Rf_install("x"), x);
    R_do_slot_assign(matrix, Rf_install("Dim"), dim);
    R_do_slot_assign(matrix, Rf_install("Dimnames"), dimnames);
    UNPROTECT(6);
    return matrix;
}
