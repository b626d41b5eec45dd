// The Python module tolbrane: converts NumPy arrays to gene tables and calls
// the analysis library; every score and link comes from the library.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "array_values.h"
#include "binned.h"
#include "input_table.h"
#include "module_support.h"
#include "result_writers.h"
#include "significance_bindings.h"
#include "tolbrane.h"

namespace py = pybind11;

namespace {

using Cells = py::array_t<int8_t, py::array::c_style>;

// A float argument: any real number but NaN.
float number_argument(py::handle value, const char* name)
{
    if (!PyNumber_Check(value.ptr()) || PyComplex_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be a number, not " + type_name(value));
    const double number = PyFloat_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    if (std::isnan(number)) throw py::value_error(std::string(name) + " must be a number, not NaN");
    return static_cast<float>(number);
}

// An integer argument that fits in 32 bits.
int32_t integer_argument(py::handle value, const char* name)
{
    if (!PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be an integer, not " + type_name(value));
    const py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!integer) throw py::error_already_set();
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
        throw py::value_error(std::string(name) + " must fit in 32 bits");
    return static_cast<int32_t>(number);
}

// A new n x n matrix (not yet cleared: see cleared_rows).
Cells new_matrix(uint32_t n) { return Cells({py::ssize_t{n}, py::ssize_t{n}}); }

// Whether Python's signal handlers ran without raising (Ctrl-C raises
// KeyboardInterrupt). The exception stays pending on this thread until the
// call below raises it. Called without the GIL.
bool no_interrupt(void* = nullptr)
{
    py::gil_scoped_acquire gil;
    return PyErr_CheckSignals() == 0;
}

// Progress callback of the scoring: stops it when a signal handler raised.
bool continue_unless_interrupted(void*, uint64_t, uint64_t) { return no_interrupt(); }

[[noreturn]] void raise_stopped()
{
    if (PyErr_Occurred()) throw py::error_already_set();
    throw std::runtime_error("the scoring stopped before it was complete");
}

// Raises what a signal handler raised since the last look.
void raise_if_interrupted()
{
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
}

// The rows of a matrix from new_matrix, cleared as a created one: a large
// one is gigabytes of fresh pages, so Ctrl-C is looked for between blocks.
std::vector<int8_t*> cleared_rows(Cells& cells, int32_t threads)
{
    const auto n = static_cast<uint32_t>(cells.shape(0));
    int8_t* data = cells.mutable_data();
    std::vector<int8_t*> rows;
    {
        py::gil_scoped_release unlocked;
        rows = assoc_matrix_in(data, n, threads, no_interrupt, nullptr);
    }
    if (rows.empty() && n > 0) raise_stopped();
    return rows;
}

// A SciPy sparse matrix, genes x samples, binned from its stored entries:
// the table is never made dense. Values are rounded to float32 first.
Binned bin_sparse(py::handle values)
{
    const SparseRows rows = sparse_rows(values);
    py::gil_scoped_release unlocked;
    return Binned(bin_sparse_values(rows.genes, rows.samples, rows.starts.data(), rows.columns.data(),
                                    rows.values.data()));
}

// values, dense or sparse, binned. A float32 array is binned where it lies,
// in whatever order (a transposed view, say), never copied, when it is aligned.
Binned bin_values(py::handle given)
{
    const py::object values = plain_values(given);
    if (is_sparse_matrix(values)) return bin_sparse(values);
    const py::array array = checked_array(values);
    const bool masked = is_masked_array(values);
    const py::ssize_t item = static_cast<py::ssize_t>(sizeof(float));
    if (!masked && py::isinstance<py::array_t<float>>(array) && array.strides(0) % item == 0 &&
        array.strides(1) % item == 0 && reinterpret_cast<uintptr_t>(array.data()) % alignof(float) == 0) {
        const auto genes = static_cast<uint32_t>(array.shape(0)), samples = static_cast<uint32_t>(array.shape(1));
        const auto* data = static_cast<const float*>(array.data());
        const ptrdiff_t gene_stride = array.strides(0) / item, sample_stride = array.strides(1) / item;
        py::gil_scoped_release unlocked;
        return Binned(bin_float_values(data, genes, samples, gene_stride, sample_stride));
    }
    const ExpressionRows rows = expression_rows(values);
    const auto genes = static_cast<uint32_t>(rows.rows.shape(0)), samples = static_cast<uint32_t>(rows.rows.shape(1));
    py::gil_scoped_release unlocked;
    if (rows.mask() == nullptr) return Binned(bin_float_values(rows.rows.data(), genes, samples, samples, 1));
    // A masked entry is a missing value.
    std::vector<float> unmasked(rows.rows.data(), rows.rows.data() + size_t{genes} * samples);
    for (size_t k = 0; k < unmasked.size(); ++k)
        if (rows.mask()[k]) unmasked[k] = float_nan;
    return Binned(bin_float_values(unmasked.data(), genes, samples, samples, 1));
}

Binned binned_from_bytes(const py::bytes& data)
{
    const std::string_view view = data;
    BinnedTable* table = nullptr;
    {
        py::gil_scoped_release unlocked;
        table = binned_table_from_bytes(reinterpret_cast<const uint8_t*>(view.data()), view.size());
    }
    if (table == nullptr) throw py::value_error("the bytes do not hold a binned table");
    return Binned(table);
}

py::bytes binned_bytes(const Binned& binned)
{
    std::vector<uint8_t> bytes;
    {
        py::gil_scoped_release unlocked;
        bytes = binned_table_bytes(binned.get());
    }
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A gene index argument: 0 to genes.
uint32_t gene_argument(py::handle value, const char* name, uint32_t genes)
{
    if (!PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be an integer, not " + type_name(value));
    const long long number = py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>();
    if (number < 0 || number > genes)
        throw py::value_error(std::string(name) + " must lie between 0 and the " + std::to_string(genes) + " genes");
    return static_cast<uint32_t>(number);
}

MiSettings interruptible_settings(int32_t threads)
{
    MiSettings settings;
    init_mi_settings(&settings);
    settings._threads = threads;
    settings._progress = continue_unless_interrupted;
    return settings;
}

// Links as the arrays (first int64, second int64, score int8).
py::tuple link_tuple(const MiLinkArrays& links)
{
    const auto total = static_cast<py::ssize_t>(links._first.size());
    py::array_t<int64_t> firsts(total), seconds(total);
    py::array_t<int8_t> scores(total);
    std::copy(links._first.begin(), links._first.end(), firsts.mutable_data());
    std::copy(links._second.begin(), links._second.end(), seconds.mutable_data());
    std::copy(links._score.begin(), links._score.end(), scores.mutable_data());
    return py::make_tuple(firsts, seconds, scores);
}

// The pair list's links of the genes [first, last) with all later genes.
py::tuple score_links(const Binned& binned, py::handle threshold_value, py::handle first_value,
                      py::handle last_value, py::handle threads_value)
{
    const float threshold = number_argument(threshold_value, "threshold");
    const int32_t threads = integer_argument(threads_value, "threads");
    if (threads < 1) throw py::value_error("threads must be at least 1");
    const uint32_t genes = binned.genes();
    const uint32_t first = gene_argument(first_value, "first", genes);
    const uint32_t last = last_value.is_none() ? genes : gene_argument(last_value, "last", genes);
    MiLinkArrays links;
    bool finished = false;
    {
        py::gil_scoped_release unlocked;
        finished = collect_mi_links(binned.get(), threshold, first, last, interruptible_settings(threads), &links);
    }
    if (!finished) raise_stopped();
    return link_tuple(links);
}

// A DPI tolerance argument: None (no filter) or a number 0 <= dpi < 1.
double dpi_argument(py::handle value)
{
    if (value.is_none()) return NAN;
    if (!PyNumber_Check(value.ptr()) || PyComplex_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw py::type_error("dpi must be a number or None, not " + type_name(value));
    const double number = PyFloat_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    if (!(number >= 0 && number < 1)) throw py::value_error("dpi must lie in [0, 1)");
    return number;
}

// The links of `arrays` that the DPI filter keeps (see dpi_filter_links).
py::tuple dpi_filtered(const Binned& binned, py::handle first, py::handle second, py::handle score,
                       py::handle dpi_value, py::handle threads_value)
{
    const double tolerance = dpi_argument(dpi_value);
    const int32_t threads = integer_argument(threads_value, "threads");
    if (threads < 1) throw py::value_error("threads must be at least 1");
    const auto firsts = py::array_t<uint32_t, py::array::c_style | py::array::forcecast>::ensure(first);
    const auto seconds = py::array_t<uint32_t, py::array::c_style | py::array::forcecast>::ensure(second);
    const auto scores = py::array_t<int8_t, py::array::c_style | py::array::forcecast>::ensure(score);
    if (!firsts || !seconds || !scores) throw py::error_already_set();
    if (firsts.ndim() != 1 || firsts.size() != seconds.size() || firsts.size() != scores.size())
        throw py::value_error("first, second and score must be 1-D arrays of one length");
    MiLinkArrays links;
    links._first.assign(firsts.data(), firsts.data() + firsts.size());
    links._second.assign(seconds.data(), seconds.data() + seconds.size());
    links._score.assign(scores.data(), scores.data() + scores.size());
    if (!std::isnan(tolerance)) {
        py::gil_scoped_release unlocked;
        dpi_filter_links(binned.get(), &links, tolerance, threads);
    }
    return link_tuple(links);
}

// The links as (first, second, score) arrays; with a false discovery rate,
// a dict of arrays with their edge values, p and q (see tested_link_dict).
py::object mi_links(py::handle values, py::handle threshold_value, py::handle threads_value, py::handle dpi_value,
                    py::handle fdr_value)
{
    const bool threshold_given = !threshold_value.is_none();
    const py::object threshold = threshold_given ? py::reinterpret_borrow<py::object>(threshold_value)
                                                 : py::object(py::float_(0.95));
    const float cutoff = number_argument(threshold, "threshold");
    const int32_t threads = integer_argument(threads_value, "threads");
    if (threads < 1) throw py::value_error("threads must be at least 1");
    const double tolerance = dpi_argument(dpi_value);
    const double fdr = fdr_argument(fdr_value);
    const Binned binned = bin_values(values);
    raise_if_interrupted();
    if (fdr > 0.0) return tested_link_dict(binned, cutoff, threshold_given, fdr, tolerance, threads, nullptr);
    py::tuple links = score_links(binned, threshold, py::int_(0), py::none(), threads_value);
    if (std::isnan(tolerance)) return links;
    return dpi_filtered(binned, links[0], links[1], links[2], dpi_value, threads_value);
}

// The binned form holds fewer samples than this; mi_matrix scores a wider
// table with the reference builder.
constexpr py::ssize_t kMostBinnedSamples = py::ssize_t{1} << 24;

// mi_matrix of a table too wide to bin.
Cells mi_matrix_of_records(py::handle values, float threshold, int32_t threads)
{
    const InputTable table = input_table_of_records(values);
    raise_if_interrupted();
    Cells cells = new_matrix(table.gene_count());
    std::vector<int8_t*> matrix = cleared_rows(cells, threads);
    bool finished = false;
    {
        py::gil_scoped_release unlocked;
        finished = build_mi_matrix_with(table.genes(), table.gene_count(), threshold, matrix.data(),
                                        interruptible_settings(threads));
    }
    if (!finished) raise_stopped();
    return cells;
}

// Binning, clearing the matrix and preparing the table for the engine take
// seconds for tens of thousands of genes; Ctrl-C is looked for between them
// (the engine looks once more when the table is prepared, before scoring).
Cells mi_matrix(py::handle values, py::handle threshold_value, py::handle threads_value)
{
    const float threshold = number_argument(threshold_value, "threshold");
    const int32_t threads = integer_argument(threads_value, "threads");
    if (threads < 1) throw py::value_error("threads must be at least 1");
    const py::object plain = plain_values(values);
    if (!is_sparse_matrix(plain) && checked_array(plain).shape(1) >= kMostBinnedSamples)
        return mi_matrix_of_records(plain, threshold, threads);
    const Binned binned = bin_values(plain);
    raise_if_interrupted();
    Cells cells = new_matrix(binned.genes());
    std::vector<int8_t*> matrix = cleared_rows(cells, threads);
    bool finished = false;
    {
        py::gil_scoped_release unlocked;
        finished = build_mi_matrix_binned(binned.get(), threshold, matrix.data(), interruptible_settings(threads));
    }
    if (!finished) raise_stopped();
    return cells;
}

// A sparse matrix is made dense first (its unstored values 0): the result
// is n x n anyway.
py::tuple correlation_matrix(py::handle values, py::handle power_value, py::handle threshold_value)
{
    const int32_t power = integer_argument(power_value, "power");
    const float threshold = number_argument(threshold_value, "threshold");
    const InputTable table = input_table_of_records(values);
    raise_if_interrupted();
    const uint32_t n = table.gene_count();
    Cells cells = new_matrix(n);
    py::array_t<uint8_t> link_counts(py::ssize_t{n});
    py::array_t<float> corr_sums(py::ssize_t{n});
    uint8_t* counts = link_counts.mutable_data();
    float* sums = corr_sums.mutable_data();
    std::vector<int8_t*> matrix = cleared_rows(cells, 1);
    {
        py::gil_scoped_release unlocked;
        build_correlation_matrix(table.genes(), counts, sums, n, power, threshold, matrix.data());
    }
    return py::make_tuple(cells, link_counts, corr_sums);
}

// The linked pairs (i, j), i < j, in the pair list's order: by i, then by j.
py::tuple linked_pairs(py::handle matrix_value)
{
    const py::array array = numpy().attr("asarray")(matrix_value);
    if (array.dtype().kind() != 'i' || array.dtype().itemsize() != 1)
        throw py::type_error("matrix must be an int8 array as mi_matrix and correlation_matrix return it, not dtype " +
                             py::str(array.dtype()).cast<std::string>());
    if (array.ndim() != 2 || array.shape(0) != array.shape(1))
        throw py::value_error("matrix must be a square 2-D array, not of shape " +
                              py::str(py::tuple(array.attr("shape"))).cast<std::string>());
    if (array.shape(0) > static_cast<py::ssize_t>(std::numeric_limits<uint32_t>::max()))
        throw py::value_error("matrix has more than 4294967295 rows");
    const Cells cells = Cells::ensure(array);
    if (!cells) throw py::error_already_set();
    const auto n = static_cast<uint32_t>(cells.shape(0));
    MiLinkArrays links;
    {
        py::gil_scoped_release unlocked;
        std::vector<int8_t*> rows(n);
        for (size_t k = 0; k < n; ++k) rows[k] = const_cast<int8_t*>(cells.data()) + k * n;
        links = matrix_links(rows.data(), n);
    }
    return link_tuple(links);
}

}  // namespace

PYBIND11_MODULE(_tolbrane, m)
{
    m.doc() =
        "Normalised mutual information over seventeen fixed bins, and Pearson correlation, between the genes (rows) "
        "of an expression matrix, computed by the Tolbrane analysis library.";
    m.attr("__version__") = TOLBRANE_VERSION;

    bind_read_table(m);

    m.def("mi_matrix", &mi_matrix, py::arg("values"), py::arg("threshold") = 0.95, py::arg("threads") = 2,
          "Scores every pair of genes (rows of values) by normalised mutual information.\n\n"
          "Returns the n x n int8 matrix: upper cells [j, i] (j < i) the scores x 100, lower cells [i, j]\n"
          "a copy for the pairs whose score is strictly greater than threshold, 0 otherwise; the diagonal\n"
          "is 100 but for the last cell, 1. values is any 2-D array-like of numbers, genes x samples;\n"
          "NaN, and a masked entry of a NumPy masked array, marks a missing value. Ctrl-C stops the\n"
          "scoring with KeyboardInterrupt.");
    m.def("mi_links", &mi_links, py::arg("values"), py::arg("threshold") = py::none(), py::arg("threads") = 2,
          py::kw_only(), py::arg("dpi") = py::none(), py::arg("fdr") = py::none(),
          "The pair list of mi_matrix's matrix, without the matrix: arrays (first, second, score) of\n"
          "the linked pairs with a nonzero score, first < second, ordered by first and then by second.\n"
          "dpi (0 <= dpi < 1, keyword) removes the weakest link of every triangle of links, as the\n"
          "tool's --dpi does (the data processing inequality, MI in bits, all triangles judged first).\n"
          "values as for mi_matrix, or a SciPy sparse matrix (genes x samples; unstored values are 0),\n"
          "which is never made dense. Memory grows with the genes, not their square. Ctrl-C stops the\n"
          "scoring with KeyboardInterrupt. threshold None is 0.95.\n\n"
          "fdr (0 < fdr < 1, keyword) lists the pairs whose Benjamini-Hochberg q-value over all\n"
          "n(n-1)/2 pairs is at most fdr, as the tool's --fdr does (with a threshold given as well, their\n"
          "score must pass it too; DPI applies after), and returns a dict of arrays: first, second,\n"
          "score (as above), edge_score, reverse_score, mi_bits, expected_mi, p and q, the values of the\n"
          "tool's edge table (edge_score is its score column; p is 0 below about 1e-308).");
    py::class_<Binned>(m, "BinnedTable",
                       "A table reduced to the bins of its values, all the scoring reads; made once, scored\n"
                       "by ranges of genes, and pickled as its bytes (to other processes, say).")
        .def(py::init(&bin_values), py::arg("values"),
             "Bins values: a 2-D array-like genes x samples (NaN is missing) or a SciPy sparse matrix.")
        .def_property_readonly("genes", &Binned::genes)
        .def_property_readonly("samples", &Binned::samples)
        .def("to_bytes", &binned_bytes, "The table as bytes; BinnedTable.from_bytes makes it again.")
        .def_static("from_bytes", &binned_from_bytes, py::arg("data"))
        .def("pair_count",
             [](const Binned& binned, py::handle first, py::handle last) {
                 const uint32_t genes = binned.genes();
                 return mi_pair_count(genes, gene_argument(first, "first", genes),
                                      last.is_none() ? genes : gene_argument(last, "last", genes));
             },
             py::arg("first") = 0, py::arg("last") = py::none(),
             "Pairs (j, i) with first <= j < last and j < i.")
        .def("links_bytes",
             [](const Binned& binned, py::handle threads_value) {
                 const int32_t threads = integer_argument(threads_value, "threads");
                 if (threads < 1) throw py::value_error("threads must be at least 1");
                 return mi_links_bytes(binned.get(), threads);
             },
             py::arg("threads") = 2,
             "The bytes links() takes beyond the binned table on `threads` threads: the engine's form\n"
             "of the table, made by the first call and kept with it, and each thread's rows.")
        .def("_dpi_filtered", &dpi_filtered, py::arg("first"), py::arg("second"), py::arg("score"),
             py::arg("dpi"), py::arg("threads") = 2,
             "The links (as mi_links gives them) that the DPI filter at tolerance dpi keeps.")
        .def("links", &score_links, py::arg("threshold") = 0.95, py::arg("first") = 0, py::arg("last") = py::none(),
             py::arg("threads") = 2,
             "mi_links of the pairs (j, i) with first <= j < last and j < i: a range of first genes.\n"
             "The ranges of any split of the genes give the whole list when joined in order.")
        .def(py::pickle([](const Binned& binned) { return py::make_tuple(binned_bytes(binned)); },
                        [](const py::tuple& state) { return binned_from_bytes(state[0].cast<py::bytes>()); }))
        .def("__repr__", [](const Binned& binned) {
            return "<tolbrane.BinnedTable: " + std::to_string(binned.genes()) + " genes x " +
                   std::to_string(binned.samples()) + " samples>";
        });
    m.def("correlation_matrix", &correlation_matrix, py::arg("values"), py::arg("power") = 1,
          py::arg("threshold") = 0.9,
          "Pearson correlation of every pair of genes over the samples both have (NaN, and a masked entry\n"
          "of a NumPy masked array, is missing).\n\n"
          "Returns (matrix, link_counts, corr_sums): the int8 matrix with the correlations x 100 above the\n"
          "diagonal and, for pairs whose |r| ** power passes threshold, r ** power x 100 below it; each\n"
          "gene's number of links (uint8, modulo 256) and the sum of its linked correlations (float32).");
    m.def("linked_pairs", &linked_pairs, py::arg("matrix"),
          "The linked pairs of a matrix as arrays (first, second, score), first < second, ordered by\n"
          "first and then by second, as the tool's pair list has them.");

    bind_result_writers(m);
    bind_significance(m);
}
