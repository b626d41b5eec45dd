// The tool's result files, written from Python by the library: the pair list
// a range of links at a time, the filtered table at the end, each replaced
// whole or not at all. A path that cannot be written raises OSError; nothing
// goes to standard output.
#include "result_writers.h"

#include <pybind11/numpy.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "array_values.h"
#include "binned.h"
#include "input_table.h"
#include "module_support.h"
#include "significance_bindings.h"
#include "run/progress_line.h"
#include "tolbrane.h"

namespace {

[[noreturn]] void raise_unwritable(const UnwritableResult& unwritable, const PathArgument& path)
{
    if (unwritable.error() != 0) raise_with_errno(PyExc_OSError, unwritable.error(), path.shown);
    PyErr_SetObject(PyExc_OSError, text(unwritable.what()).ptr());
    throw py::error_already_set();
}

// After a result file failed to be written whole: OSError with the error
// number of the failure when one is known.
[[noreturn]] void raise_write_failure(int error, const PathArgument& path)
{
    if (error != 0) raise_with_errno(PyExc_OSError, error, path.shown);
    const std::string reason = "writing " + path.bytes + " failed; check free space and permissions";
    PyErr_SetObject(PyExc_OSError, text(reason.c_str()).ptr());
    throw py::error_already_set();
}

// A table whose result files are written: read from a file, or built from
// values and their texts.
class ResultTable {
public:
    explicit ResultTable(InputTable table) : table_(std::move(table)) {}
    const InputTable& table() const { return table_; }

private:
    InputTable table_;
};

ResultTable read_result_table(py::handle path) { return ResultTable(read_input_table(path)); }

// The texts are the caller's, or with `as_read` those of a table read_table
// gave, which may hold a CR inside a field, as the tool would write it.
ResultTable result_table_of_values(py::handle values, py::handle ids, py::handle names, py::handle samples,
                                   bool as_read)
{
    const py::tuple shape = values.attr("shape");
    if (shape.size() != 2) throw py::value_error("values must be a 2-D array of genes x samples");
    const auto genes = shape[0].cast<size_t>(), columns = shape[1].cast<size_t>();
    TableTexts texts{text_list(ids, "ids", genes, as_read), text_list(names, "names", genes, as_read),
                     text_list(samples, "samples", columns, as_read)};
    return ResultTable(input_table_of_values(values, std::move(texts)));
}

// The result files of a run: the pair list written range by range in its
// order while the links come in, the filtered table at the end.
// An optional path argument: None, or a path.
std::optional<PathArgument> optional_path(py::handle path)
{
    if (path.is_none()) return std::nullopt;
    return path_argument(path);
}

const char* bytes_or_null(const std::optional<PathArgument>& path) { return path ? path->bytes.c_str() : nullptr; }

class ResultFiles {
public:
    // report, graphml and nodes are optional results (None: not written);
    // dpi, threshold, threads and command_line are what they need to know
    // of the run (see RunResultFiles).
    // With an edge table or a false discovery rate (fdr > 0; the
    // threshold must hold as well when threshold_given) the files are
    // those of a tested run, the links of add_significant or add.
    ResultFiles(py::object table, py::handle pairs_path, py::handle filtered_path, py::handle report_path,
                py::handle graphml_path, py::handle nodes_path, double dpi, float threshold, int32_t threads,
                std::string command_line, py::handle edges_path, py::handle fdr_value, bool threshold_given)
        : table_object_(std::move(table)), pairs_(path_argument(pairs_path)), filtered_(path_argument(filtered_path)),
          report_(optional_path(report_path)), graphml_(optional_path(graphml_path)), nodes_(optional_path(nodes_path)),
          edges_(optional_path(edges_path)), command_line_(std::move(command_line))
    {
        const double fdr = fdr_argument(fdr_value);
        const InputTable& input = table_object_.cast<const ResultTable&>().table();
        genes_ = input.gene_count();
        ResultPaths paths{pairs_.bytes.c_str(), filtered_.bytes.c_str(), Unwritable::kThrow};
        paths.report = bytes_or_null(report_);
        paths.graphml = bytes_or_null(graphml_);
        paths.nodes = bytes_or_null(nodes_);
        paths.edges = bytes_or_null(edges_);
        RunOptions options;
        init_run_options(&options);
        options.dpi = dpi;
        options.threshold = threshold;
        options.threads = threads;
        options.command_line = command_line_.c_str();
        options.fdr = fdr;
        options.fdr_keeps_threshold = threshold_given;
        try {
            if (fdr > 0.0 || edges_) {
                {
                    py::gil_scoped_release unlocked;
                    binned_.reset(input.binned(threads));
                }
                if (binned_ == nullptr) throw py::value_error("the table cannot be binned for a tested run");
                tested_ = std::make_unique<TestedRunFiles>(input, binned_.get(), paths, options);
            } else {
                files_ = std::make_unique<RunResultFiles>(input, paths, options);
            }
        } catch (const UnwritableResult& unwritable) {
            raise_unwritable(unwritable, named(unwritable.path()));
        }
    }

    // Appends the lines of the links (first < second < genes, as the
    // scorer hands them over).
    void add(py::handle first_value, py::handle second_value, py::handle score_value)
    {
        using Genes = ReadableArray<uint32_t>;
        using Scores = ReadableArray<int8_t>;
        const Genes first = Genes::ensure(first_value), second = Genes::ensure(second_value);
        const Scores score = Scores::ensure(score_value);
        if (!first || !second || !score) throw py::error_already_set();
        if (first.ndim() != 1 || second.ndim() != 1 || score.ndim() != 1 || first.size() != second.size() ||
            first.size() != score.size())
            throw py::value_error("first, second and score must be 1-D arrays of one length");
        if (!files_ && !tested_) throw py::value_error("the result files are closed");
        const auto count = static_cast<size_t>(first.size());
        const uint32_t* firsts = first.data();
        const uint32_t* seconds = second.data();
        const int8_t* scores = score.data();
        for (size_t k = 0; k < count; ++k)
            if (firsts[k] >= seconds[k] || seconds[k] >= genes_)
                throw py::value_error("link " + std::to_string(k) + " is not a pair of genes first < second < " +
                                      std::to_string(genes_));
        py::gil_scoped_release unlocked;
        constexpr size_t kBlock = 4096;
        MiLink links[kBlock];
        for (size_t start = 0; start < count; start += kBlock) {
            const size_t end = std::min(count, start + kBlock);
            for (size_t k = start; k < end; ++k) links[k - start] = MiLink{firsts[k], seconds[k], scores[k]};
            if (tested_) {
                tested_->add(links, end - start);
            } else {
                files_->add(links, end - start);
            }
        }
    }

    // Takes the links of a resolved selection (on the table's binned form).
    void add_significant(const Selection& selection, int32_t threads)
    {
        if (!tested_) throw py::value_error("the result files take no significant pairs (no fdr was given)");
        if (!selection.get().resolved()) throw py::value_error("the selection is not resolved");
        MiSettings scoring;
        init_mi_settings(&scoring);
        scoring._threads = threads;
        bool finished = false;
        {
            py::gil_scoped_release unlocked;
            finished = tested_->add_significant(selection.get(), scoring);
        }
        if (!finished) throw std::runtime_error("the scoring stopped before it was complete");
    }

    // Puts the pair list in place, then writes the filtered table; raises
    // OSError when either could not be written.
    void finish()
    {
        if (!files_ && !tested_) throw py::value_error("the result files are closed");
        RunOutcome outcome;
        {
            py::gil_scoped_release unlocked;
            outcome = tested_ ? tested_->finish() : files_->finish();
        }
        files_.reset();
        tested_.reset();
        if (!outcome.pairs_written) raise_write_failure(outcome.pairs_error, pairs_);
        if (!outcome.filtered_written) raise_write_failure(outcome.filtered_error, filtered_);
        if (report_ && !outcome.report_written) raise_write_failure(outcome.report_error, *report_);
        if (graphml_ && !outcome.graphml_written) raise_write_failure(outcome.graphml_error, *graphml_);
        if (nodes_ && !outcome.nodes_written) raise_write_failure(outcome.nodes_error, *nodes_);
        if (edges_ && !outcome.edges_written) raise_write_failure(outcome.edges_error, *edges_);
        removed_ = outcome.dpi_removed;
    }

    // Links the DPI filter removed at finish.
    uint64_t removed() const { return removed_; }

    // Drops unfinished files: their temporary files go, old files stay.
    void discard()
    {
        if (tested_) tested_->discard();
        tested_.reset();
        files_.reset();
    }

private:
    // The argument whose bytes are `path`.
    const PathArgument& named(const std::string& path) const
    {
        for (const std::optional<PathArgument>* other : {&report_, &graphml_, &nodes_, &edges_})
            if (*other && (*other)->bytes == path) return **other;
        return path == filtered_.bytes ? filtered_ : pairs_;
    }

    py::object table_object_;  // keeps the table alive
    PathArgument pairs_, filtered_;
    std::optional<PathArgument> report_, graphml_, nodes_, edges_;
    std::string command_line_;
    uint64_t removed_ = 0;
    uint32_t genes_ = 0;
    std::unique_ptr<RunResultFiles> files_;
    std::unique_ptr<BinnedTable, void (*)(BinnedTable*)> binned_{nullptr, free_binned_table};
    std::unique_ptr<TestedRunFiles> tested_;  // instead of files_ for a tested run
};

// The reason a run must not write these result paths (see
// result_path_conflict), without the ERROR prefix; empty when they are safe.
std::string path_conflict(py::handle input, py::handle pairs, py::handle filtered, py::handle report,
                          py::handle graphml, py::handle nodes, py::handle edges)
{
    const std::string input_bytes = input.is_none() ? "" : path_argument(input).bytes;
    const PathArgument pairs_path = path_argument(pairs), filtered_path = path_argument(filtered);
    const std::optional<PathArgument> report_path = optional_path(report), graphml_path = optional_path(graphml),
                                      nodes_path = optional_path(nodes);
    ResultPaths paths{pairs_path.bytes.c_str(), filtered_path.bytes.c_str(), Unwritable::kThrow};
    paths.report = bytes_or_null(report_path);
    paths.graphml = bytes_or_null(graphml_path);
    paths.nodes = bytes_or_null(nodes_path);
    std::string why;
    const std::optional<PathArgument> edges_path = optional_path(edges);
    paths.edges = bytes_or_null(edges_path);
    std::string conflict = result_path_conflict(input_bytes.c_str(), paths, &why);
    const std::string prefix = "ERROR: ";
    if (conflict.rfind(prefix, 0) == 0) conflict.erase(0, prefix.size());
    while (!conflict.empty() && conflict.back() == '\n') conflict.pop_back();
    return conflict.empty() ? conflict : conflict + ": " + why;
}

// Progress of write_results: stops the run when a signal handler raised.
bool no_interrupt_yet(void*, uint64_t, uint64_t)
{
    py::gil_scoped_acquire gil;
    return PyErr_CheckSignals() == 0;
}

// The tool's whole run on this machine: every result file of the table,
// through the library's run (see write_run_results).
void write_results(const ResultTable& table, py::handle pairs_path, py::handle filtered_path, float threshold,
                   bool threshold_given, int32_t threads, double dpi, py::handle fdr_value, py::handle edges_path,
                   py::handle report_path, py::handle graphml_path, py::handle nodes_path)
{
    if (threads < 1) throw py::value_error("threads must be at least 1");
    const double fdr = fdr_argument(fdr_value);
    const PathArgument pairs = path_argument(pairs_path), filtered = path_argument(filtered_path);
    const std::optional<PathArgument> edges = optional_path(edges_path), report = optional_path(report_path),
                                      graphml = optional_path(graphml_path), nodes = optional_path(nodes_path);
    ResultPaths paths{pairs.bytes.c_str(), filtered.bytes.c_str(), Unwritable::kThrow};
    paths.edges = bytes_or_null(edges);
    paths.report = bytes_or_null(report);
    paths.graphml = bytes_or_null(graphml);
    paths.nodes = bytes_or_null(nodes);
    RunOptions options;
    init_run_options(&options);
    options.threshold = threshold;
    options.threads = threads;
    options.fdr = fdr;
    options.fdr_keeps_threshold = threshold_given;
    options.dpi = dpi;
    options.progress = no_interrupt_yet;
    RunOutcome outcome;
    try {
        py::gil_scoped_release unlocked;
        outcome = write_run_results(table.table(), paths, options);
    } catch (const UnwritableResult& unwritable) {
        for (const std::optional<PathArgument>* other : {&edges, &report, &graphml, &nodes})
            if (*other && (*other)->bytes == unwritable.path()) raise_unwritable(unwritable, **other);
        raise_unwritable(unwritable, unwritable.path() == filtered.bytes ? filtered : pairs);
    }
    if (outcome.stopped) {
        if (PyErr_Occurred()) throw py::error_already_set();
        throw std::runtime_error("the run stopped before it was complete");
    }
    if (!outcome.enough_memory) throw std::bad_alloc();
    if (!outcome.pairs_written) raise_write_failure(outcome.pairs_error, pairs);
    if (!outcome.filtered_written) raise_write_failure(outcome.filtered_error, filtered);
    if (edges && !outcome.edges_written) raise_write_failure(outcome.edges_error, *edges);
    if (report && !outcome.report_written) raise_write_failure(outcome.report_error, *report);
    if (graphml && !outcome.graphml_written) raise_write_failure(outcome.graphml_error, *graphml);
    if (nodes && !outcome.nodes_written) raise_write_failure(outcome.nodes_error, *nodes);
}

}  // namespace

void bind_result_writers(py::module_& m)
{
    py::class_<ResultTable>(m, "_ResultTable", "A table whose result files the library writes.")
        .def(py::init(&result_table_of_values), py::arg("values"), py::arg("ids"), py::arg("names"),
             py::arg("samples"), py::kw_only(), py::arg("as_read") = false)
        .def_static("read", &read_result_table, py::arg("path"))
        .def_property_readonly("genes", [](const ResultTable& table) { return table.table().gene_count(); })
        .def_property_readonly("samples", [](const ResultTable& table) { return table.table().sample_count(); })
        .def("binned",
             [](const ResultTable& table) {
                 BinnedTable* binned = nullptr;
                 {
                     py::gil_scoped_release unlocked;
                     binned = table.table().binned();
                 }
                 return Binned(binned);
             },
             "The table binned as the tool bins it.");

    py::class_<ResultFiles>(m, "_ResultFiles",
                            "The pair list, written range by range in the list's order, and the filtered table.")
        .def(py::init<py::object, py::handle, py::handle, py::handle, py::handle, py::handle, double, float, int32_t,
                      std::string, py::handle, py::handle, bool>(),
             py::arg("table"), py::arg("pairs"), py::arg("filtered"), py::kw_only(), py::arg("report") = py::none(),
             py::arg("graphml") = py::none(), py::arg("nodes") = py::none(), py::arg("dpi") = NAN,
             py::arg("threshold") = 0.95f, py::arg("threads") = 2, py::arg("command_line") = "",
             py::arg("edges") = py::none(), py::arg("fdr") = py::none(), py::arg("threshold_given") = true)
        .def("add", &ResultFiles::add, py::arg("first"), py::arg("second"), py::arg("score"))
        .def("add_significant", &ResultFiles::add_significant, py::arg("selection"), py::arg("threads") = 2)
        .def("finish", &ResultFiles::finish)
        .def_property_readonly("dpi_removed", &ResultFiles::removed)
        .def("discard", &ResultFiles::discard);

    py::class_<ProgressLine>(m, "_ProgressLine", "The tool's progress line on standard error, on a terminal.")
        .def(py::init([] { return std::unique_ptr<ProgressLine>(new ProgressLine(ProgressLine::on_standard_error())); }))
        .def("start", &ProgressLine::start)
        .def("update", &ProgressLine::update, py::arg("done"), py::arg("total"))
        .def("finish", &ProgressLine::finish);

    m.def("_result_path_conflict", &path_conflict, py::arg("input"), py::arg("pairs"), py::arg("filtered"),
          py::arg("report") = py::none(), py::arg("graphml") = py::none(), py::arg("nodes") = py::none(),
          py::arg("edges") = py::none());
    m.def("_write_results", &write_results, py::arg("table"), py::arg("pairs"), py::arg("filtered"),
          py::kw_only(), py::arg("threshold"), py::arg("threshold_given"), py::arg("threads"), py::arg("dpi"),
          py::arg("fdr"), py::arg("edges"), py::arg("report"), py::arg("graphml"), py::arg("nodes"),
          "Every result file of the table's run on this machine, as the tool writes them.");
    m.def("_mark_derived_result_path",
          [](py::handle path, const std::string& option) {
              mark_derived_result_path(path_argument(path).bytes.c_str(), option.c_str());
          },
          py::arg("path"), py::arg("option"));
    m.def("_derived_result_path",
          [](py::handle input, const std::string& suffix) {
              return text(derived_result_path(path_argument(input).bytes.c_str(), suffix.c_str()).c_str());
          },
          py::arg("input"), py::arg("suffix"));
    m.def("_pair_count", &mi_pair_count, py::arg("genes"), py::arg("first"), py::arg("last"),
          "Pairs (j, i) with first <= j < last and j < i < genes.");
}
