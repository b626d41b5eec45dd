// The R package tolbrane: hands R's values to the analysis library through
// tolbrane.h and its results back; every load, score and link comes from the
// library. The R functions in R/ check the arguments and call these.
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "r_cell_matrix.h"
#include "r_interrupt.h"
#include "r_table_list.h"
#include "r_values.h"
#include "tolbrane.h"

namespace {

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

// x binned; an error when it cannot be.
BinnedOwner binned_values(const RValues& values)
{
    BinnedOwner binned = values.binned();
    if (!binned) throw Rcpp::exception("x cannot be scored this way: it needs fewer than 16777216 samples", false);
    return binned;
}

}  // namespace

// The table at path (a table file, plain or gzip, or a 10x directory) as a
// list of ids, names, samples, values and notes, or, when it cannot be
// loaded, the failure as a list of status, message, file, line and errno.
// [[Rcpp::export(rng = false)]]
SEXP read_table_native(const std::string& path)
{
    InputTable table;
    LoadFailure failure;
    if (!load_input_table(path.c_str(), &table, &failure)) return failure_list(failure);
    return table_list(std::move(table));
}

// The n x n mutual-information matrix of the genes (rows) of x: a numeric
// matrix scored from its gene records, or a dgCMatrix scored from its binned
// entries, never dense.
// [[Rcpp::export(rng = false)]]
SEXP mi_matrix_native(SEXP x, double threshold, int threads)
{
    const RValues values(x);
    const uint32_t n = values.genes();
    const auto cutoff = static_cast<float>(threshold);
    const Rcpp::Shield<SEXP> cells(new_integer_matrix(n));
    try {
        bool finished = false;
        if (values.is_sparse()) {
            const BinnedOwner binned = binned_values(values);
            CellMatrix matrix(n, threads);
            finished = build_mi_matrix_binned(binned.get(), cutoff, matrix.rows(), interruptible_settings(threads));
            if (finished) finished = matrix.copy_to(INTEGER(cells), threads, no_interrupt_pending);
        } else {
            const InputTable table = values.records();
            CellMatrix matrix(n, threads);
            finished = build_mi_matrix_with(table.genes(), n, cutoff, matrix.rows(), interruptible_settings(threads));
            if (finished) finished = matrix.copy_to(INTEGER(cells), threads, no_interrupt_pending);
        }
        // Stopped while scoring or copying: everything is released on the way
        // out, then R's interrupt is raised.
        if (!finished) throw Rcpp::internal::InterruptedException();
    } catch (const std::bad_alloc&) {
        no_memory_for(n);
    }
    return cells;
}

// The pair list's links of the genes (rows) of x, from the gene-range scorer:
// no n x n matrix is made, and a dgCMatrix is never made dense.
// [[Rcpp::export(rng = false)]]
SEXP mi_links_native(SEXP x, double threshold, int threads, double dpi)
{
    MiLinkArrays links;
    {
        const RValues values(x);
        const BinnedOwner binned = binned_values(values);
        const auto cutoff = static_cast<float>(threshold);
        if (!collect_mi_links(binned.get(), cutoff, 0, values.genes(), interruptible_settings(threads), &links))
            throw Rcpp::internal::InterruptedException();
        if (!std::isnan(dpi)) dpi_filter_links(binned.get(), &links, dpi, threads);
    }
    return Rcpp::unwindProtect(link_list, &links);
}

// The links a run lists with a false discovery rate fdr (the threshold
// holding as well when threshold_given; DPI after), each with its edge
// values: a list of 1-based first and second genes, the pair list's score,
// edge_score, reverse_score, mi_bits, expected_mi, p and q.
// [[Rcpp::export(rng = false)]]
Rcpp::List mi_tested_links_native(SEXP x, double threshold, bool threshold_given, int threads, double dpi, double fdr)
{
    TestedLinkArrays tested;
    {
        const RValues values(x);
        const BinnedOwner binned = binned_values(values);
        RunOptions options;
        init_run_options(&options);
        options.threshold = static_cast<float>(threshold);
        options.fdr = fdr;
        options.fdr_keeps_threshold = threshold_given;
        options.dpi = dpi;
        options.threads = threads;
        if (!tested_links(binned.get(), options, interruptible_settings(threads), nullptr, &tested))
            throw Rcpp::internal::InterruptedException();
    }
    const size_t count = tested.links._first.size();
    Rcpp::IntegerVector first(count), second(count), score(count);
    Rcpp::NumericVector p(count);
    for (size_t k = 0; k < count; ++k) {
        first[k] = static_cast<int>(tested.links._first[k]) + 1;
        second[k] = static_cast<int>(tested.links._second[k]) + 1;
        score[k] = tested.links._score[k];
        p[k] = std::exp2(tested.log2_p[k]);
    }
    return Rcpp::List::create(Rcpp::Named("first") = first, Rcpp::Named("second") = second,
                              Rcpp::Named("score") = score, Rcpp::Named("edge_score") = Rcpp::wrap(tested.score),
                              Rcpp::Named("reverse_score") = Rcpp::wrap(tested.reverse_score),
                              Rcpp::Named("mi_bits") = Rcpp::wrap(tested.mi_bits),
                              Rcpp::Named("expected_mi") = Rcpp::wrap(tested.expected_mi), Rcpp::Named("p") = p,
                              Rcpp::Named("q") = Rcpp::wrap(tested.q));
}

// The correlation builder's matrix, link counts and correlation sums for the
// genes (rows) of x. A dgCMatrix is made dense in single precision first: the
// builder reads gene records, and its matrix is n x n anyway.
// [[Rcpp::export(rng = false)]]
Rcpp::List correlation_matrix_native(SEXP x, int power, double threshold)
{
    const RValues values(x);
    const uint32_t n = values.genes();
    const Rcpp::Shield<SEXP> cells(new_integer_matrix(n));
    Rcpp::IntegerVector link_counts(n);
    Rcpp::NumericVector corr_sums(n);
    try {
        const InputTable table = values.records();
        CellMatrix matrix(n, 1);
        std::vector<uint8_t> counts(n);
        std::vector<float> sums(n);
        const auto cutoff = static_cast<float>(threshold);
        build_correlation_matrix(table.genes(), counts.data(), sums.data(), n, power, cutoff, matrix.rows());
        matrix.copy_to(INTEGER(cells), 1);
        std::copy(counts.begin(), counts.end(), link_counts.begin());
        std::copy(sums.begin(), sums.end(), corr_sums.begin());
    } catch (const std::bad_alloc&) {
        no_memory_for(n);
    }
    return Rcpp::List::create(Rcpp::Named("matrix") = cells, Rcpp::Named("link_counts") = link_counts,
                              Rcpp::Named("corr_sums") = corr_sums);
}
