// The R package tolbrane: converts R matrices to gene tables and calls the
// analysis library; every score and link comes from the library. The R
// functions in R/ check the arguments and call these.
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "p_libadvdata.h"
#include "p_libdata.h"
#include "p_liblinks.h"
#include "p_libsparse.h"
#include "r_cell_matrix.h"
#include "r_gene_table.h"
#include "r_interrupt.h"

namespace {

// A table read by the library, as read_table returns it: ids, names,
// samples, the values as a numeric matrix (genes x samples, NA where missing)
// and the summary of odd value fields. Runs inside unwindProtect, so it
// holds nothing but R objects: R may jump out of it when memory runs out.
// Table gives genes(), samples(), id(g), name(g), sample(k), odd_values()
// and fill(cells), which writes the values column by column.
template <class Table>
SEXP table_list(void* data)
{
    const Table& table = *static_cast<const Table*>(data);
    const R_xlen_t n = table.genes();
    const R_xlen_t ncols = table.samples();
    SEXP ids = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
    SEXP samples = PROTECT(Rf_allocVector(STRSXP, ncols));
    SEXP values = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(n), static_cast<int>(ncols)));
    for (R_xlen_t g = 0; g < n; ++g) {
        SET_STRING_ELT(ids, g, Rf_mkChar(table.id(g)));
        SET_STRING_ELT(names, g, Rf_mkChar(table.name(g)));
    }
    for (R_xlen_t k = 0; k < ncols; ++k) SET_STRING_ELT(samples, k, Rf_mkChar(table.sample(k)));
    table.fill(REAL(values));
    SEXP dimnames = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(dimnames, 0, ids);
    SET_VECTOR_ELT(dimnames, 1, samples);
    Rf_setAttrib(values, R_DimNamesSymbol, dimnames);

    const char* fields[] = {"ids", "names", "samples", "values", "odd_values", ""};
    SEXP list = PROTECT(Rf_mkNamed(VECSXP, fields));
    SET_VECTOR_ELT(list, 0, ids);
    SET_VECTOR_ELT(list, 1, names);
    SET_VECTOR_ELT(list, 2, samples);
    SET_VECTOR_ELT(list, 3, values);
    SET_VECTOR_ELT(list, 4, Rf_mkString(table.odd_values()));
    UNPROTECT(6);
    return list;
}

// A table of the text reader.
struct TextTable {
    GeneTable records;
    uint32_t n;
    std::string odd;

    R_xlen_t genes() const { return n; }
    R_xlen_t samples() const { return records[0]._ncols; }
    const char* id(R_xlen_t g) const { return records[g]._id; }
    const char* name(R_xlen_t g) const { return records[g]._name; }
    const char* sample(R_xlen_t k) const { return records[0]._colnames[k]; }
    const char* odd_values() const { return odd.c_str(); }
    void fill(double* cells) const
    {
        for (R_xlen_t g = 0; g < genes(); ++g)
            for (R_xlen_t k = 0; k < samples(); ++k) {
                const float v = records[g]._values[k];
                cells[g + genes() * k] = std::isnan(v) ? NA_REAL : static_cast<double>(v);
            }
    }
};

// A 10x directory's table, made dense: unlisted values are 0.
struct TenxTable {
    const SparseTable& sparse;

    R_xlen_t genes() const { return sparse_gene_count(sparse); }
    R_xlen_t samples() const { return sparse_sample_count(sparse); }
    const char* id(R_xlen_t g) const { return sparse._ids[g].c_str(); }
    const char* name(R_xlen_t g) const { return sparse._names[g].c_str(); }
    const char* sample(R_xlen_t k) const { return sparse._samples[k].c_str(); }
    const char* odd_values() const { return ""; }
    void fill(double* cells) const
    {
        std::fill(cells, cells + genes() * samples(), 0.0);
        for (R_xlen_t g = 0; g < genes(); ++g)
            for (uint64_t e = sparse._starts[g]; e < sparse._starts[g + 1]; ++e)
                cells[g + genes() * R_xlen_t{sparse._columns[e]}] = sparse._values[e];
    }
};

// The reason a load failed, naming the file.
std::string named_failure(std::string reason, const std::string& path)
{
    if (reason.find(path) == std::string::npos)
        reason = "cannot load " + path + (reason.empty() ? "" : ": " + reason);
    return reason;
}

SEXP read_10x(const std::string& path)
{
    SparseTable sparse;
    std::string failure;
    if (!read_10x_directory(path.c_str(), &sparse, &failure))
        throw Rcpp::exception(named_failure(failure, path).c_str(), false);
    const TenxTable table{sparse};
    return Rcpp::unwindProtect(table_list<TenxTable>, const_cast<TenxTable*>(&table));
}

// A new n x n R integer matrix, not yet filled. When memory runs out, R's
// error is raised once the C++ frames have been left.
SEXP new_integer_matrix(uint32_t n)
{
    return Rcpp::unwindProtect([n] { return Rf_allocMatrix(INTSXP, static_cast<int>(n), static_cast<int>(n)); });
}

// Scoring on `threads` threads that Ctrl-C stops.
MiSettings interruptible_settings(int threads)
{
    MiSettings settings;
    init_mi_settings(&settings);
    settings._threads = threads;
    stop_on_interrupt(&settings);
    return settings;
}

// The links as a list of 1-based first and second genes and scores. Runs
// inside unwindProtect, so it holds nothing but R objects.
SEXP link_list(void* data)
{
    const auto& links = *static_cast<const MiLinkArrays*>(data);
    const auto count = static_cast<R_xlen_t>(links._first.size());
    const char* fields[] = {"first", "second", "score", ""};
    SEXP list = PROTECT(Rf_mkNamed(VECSXP, fields));
    SEXP first = SET_VECTOR_ELT(list, 0, Rf_allocVector(INTSXP, count));
    SEXP second = SET_VECTOR_ELT(list, 1, Rf_allocVector(INTSXP, count));
    SEXP score = SET_VECTOR_ELT(list, 2, Rf_allocVector(INTSXP, count));
    for (R_xlen_t k = 0; k < count; ++k) {
        INTEGER(first)[k] = static_cast<int>(links._first[k]) + 1;
        INTEGER(second)[k] = static_cast<int>(links._second[k]) + 1;
        INTEGER(score)[k] = links._score[k];
    }
    UNPROTECT(1);
    return list;
}

[[noreturn]] void no_memory_for(uint32_t n)
{
    throw Rcpp::exception(("not enough memory for the matrix of " + std::to_string(n) + " genes").c_str(), false);
}

}  // namespace

// The table in the file at path (or the 10x directory), with the summary
// of its odd value fields.
// [[Rcpp::export(rng = false)]]
SEXP read_table_native(const std::string& path)
{
    if (is_10x_directory(path.c_str())) return read_10x(path);
    GeneTable loaded = nullptr;
    ReadReport report{};
    read_table_report(path.c_str(), &loaded, &report);
    const uint32_t n = loaded == nullptr ? 0 : gene_count(loaded);
    const std::unique_ptr<GeneRecord, void (*)(GeneTable)> owner(loaded, free_table);
    if (n == 0) {
        if (loaded != nullptr) report._failure = kReadChanged;
        throw Rcpp::exception(named_failure(read_failure_text(report, path.c_str()), path).c_str(), false);
    }
    const TextTable table{loaded, n, odd_values_text(report)};
    return Rcpp::unwindProtect(table_list<TextTable>, const_cast<TextTable*>(&table));
}

// The n x n mutual-information matrix of the genes (rows) of x.
// [[Rcpp::export(rng = false)]]
SEXP mi_matrix_native(const Rcpp::NumericMatrix& x, double threshold, int threads)
{
    const auto n = static_cast<uint32_t>(x.nrow());
    const Rcpp::Shield<SEXP> cells(new_integer_matrix(n));
    try {
        RGeneTable table(x.begin(), n, static_cast<uint32_t>(x.ncol()));
        CellMatrix matrix(n);
        const auto cutoff = static_cast<float>(threshold);
        // Stopped: everything is released on the way out, then R's interrupt is raised.
        if (!build_mi_matrix_with(table.get(), n, cutoff, matrix.rows(), interruptible_settings(threads)))
            throw Rcpp::internal::InterruptedException();
        matrix.copy_to(INTEGER(cells), threads);
    } catch (const std::bad_alloc&) {
        no_memory_for(n);
    }
    return cells;
}

// The pair list's links of the genes (rows) of x, from the gene-range scorer:
// no n x n matrix is made.
// [[Rcpp::export(rng = false)]]
SEXP mi_links_native(const Rcpp::NumericMatrix& x, double threshold, int threads)
{
    const auto n = static_cast<uint32_t>(x.nrow());
    const auto samples = static_cast<uint32_t>(x.ncol());
    MiLinkArrays links;
    {
        // Rounded to float as R holds them, column by column.
        const std::vector<float> values(x.begin(), x.end());
        const std::unique_ptr<BinnedTable, void (*)(BinnedTable*)> binned(
            bin_float_values(values.data(), n, samples, 1, n), free_binned_table);
        if (!binned) throw Rcpp::exception("x cannot be scored by mi_links: it needs fewer than 16777216 samples", false);
        const auto cutoff = static_cast<float>(threshold);
        if (!collect_mi_links(binned.get(), cutoff, 0, n, interruptible_settings(threads), &links))
            throw Rcpp::internal::InterruptedException();
    }
    return Rcpp::unwindProtect(link_list, &links);
}

// The correlation builder's matrix, link counts and correlation sums for the
// genes (rows) of x.
// [[Rcpp::export(rng = false)]]
Rcpp::List correlation_matrix_native(const Rcpp::NumericMatrix& x, int power, double threshold)
{
    const auto n = static_cast<uint32_t>(x.nrow());
    const Rcpp::Shield<SEXP> cells(new_integer_matrix(n));
    Rcpp::IntegerVector link_counts(n);
    Rcpp::NumericVector corr_sums(n);
    try {
        RGeneTable table(x.begin(), n, static_cast<uint32_t>(x.ncol()));
        CellMatrix matrix(n);
        std::unique_ptr<uint8_t[]> counts(new uint8_t[n]);
        std::unique_ptr<float[]> sums(new float[n]);
        const auto cutoff = static_cast<float>(threshold);
        build_correlation_matrix(table.get(), counts.get(), sums.get(), n, power, cutoff, matrix.rows());
        matrix.copy_to(INTEGER(cells), 1);
        std::copy(counts.get(), counts.get() + n, link_counts.begin());
        std::copy(sums.get(), sums.get() + n, corr_sums.begin());
    } catch (const std::bad_alloc&) {
        no_memory_for(n);
    }
    return Rcpp::List::create(Rcpp::Named("matrix") = cells, Rcpp::Named("link_counts") = link_counts,
                              Rcpp::Named("corr_sums") = corr_sums);
}
