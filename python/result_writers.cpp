// The tool's result files, written from Python by the tool's own writers:
// the pair list a range of links at a time, the filtered table at the end,
// each replaced whole or not at all. A path that cannot be written raises
// OSError; nothing goes to standard output.
#include "result_writers.h"

#include <pybind11/numpy.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "input_table.h"
#include "module_support.h"
#include "pair_list_file.h"
#include "progress_line.h"
#include "result_file.h"
#include "result_path_checks.h"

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

ResultTable read_result_table(py::handle path) { return ResultTable(InputTable::read(path)); }

ResultTable result_table_of_values(py::handle values, py::handle ids, py::handle names, py::handle samples)
{
    const py::tuple shape = values.attr("shape");
    if (shape.size() != 2) throw py::value_error("values must be a 2-D array of genes x samples");
    const auto genes = shape[0].cast<size_t>(), columns = shape[1].cast<size_t>();
    TableTexts texts{text_list(ids, "ids", genes), text_list(names, "names", genes),
                     text_list(samples, "samples", columns)};
    return ResultTable(InputTable::of_values(values, std::move(texts)));
}

// The pair list being written: links come in the list's order, range by
// range, and are formatted straight into the (temporary) file.
class PairList {
public:
    PairList(py::object table, py::handle path_value)
        : table_object_(std::move(table)), path_(path_argument(path_value))
    {
        const InputTable& input = table_object_.cast<const ResultTable&>().table();
        try {
            file_ = std::make_unique<PairListFile>(
                path_.bytes.c_str(), input.gene_count(), [&input](uint32_t g) { return input.id(g); },
                Unwritable::kThrow);
        } catch (const UnwritableResult& unwritable) {
            raise_unwritable(unwritable, path_);
        }
        genes_ = input.gene_count();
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
        if (!file_) throw py::value_error("the pair list is closed");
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
            file_->add(links, end - start);
        }
    }

    // Puts the file in place; raises OSError when it could not be written.
    void finish()
    {
        if (!file_) throw py::value_error("the pair list is closed");
        linked_ = file_->linked();
        errno = 0;
        bool written = false;
        {
            py::gil_scoped_release unlocked;
            written = file_->finish(true);
        }
        const int error = errno;
        file_.reset();
        if (!written) raise_write_failure(error, path_);
    }

    // Drops an unfinished file: its temporary file goes, an old file stays.
    void discard() { file_.reset(); }

    // One flag per gene, 1 when it takes part in a listed pair; known once
    // the list is finished.
    const std::vector<uint8_t>& linked() const
    {
        if (file_ || linked_.empty()) throw py::value_error("the pair list is not finished");
        return linked_;
    }

private:
    py::object table_object_;  // keeps the IDs alive
    PathArgument path_;
    uint32_t genes_ = 0;
    std::unique_ptr<PairListFile> file_;
    std::vector<uint8_t> linked_;
};

// The filtered table, opened before the scoring so that a path that cannot
// be written fails at once, and written from the finished pair list.
class FilteredFile {
public:
    FilteredFile(py::object table, py::handle path_value)
        : table_object_(std::move(table)), path_(path_argument(path_value))
    {
        try {
            file_ = std::make_unique<ResultFile>(path_.bytes.c_str(), Unwritable::kThrow);
        } catch (const UnwritableResult& unwritable) {
            raise_unwritable(unwritable, path_);
        }
    }

    void write(const PairList& pairs)
    {
        if (!file_) throw py::value_error("the filtered table is closed");
        const InputTable& input = table_object_.cast<const ResultTable&>().table();
        const std::vector<uint8_t>& linked = pairs.linked();
        errno = 0;
        const bool written = input.write_filtered(*file_, linked);
        const int error = errno;
        file_.reset();
        if (!written) raise_write_failure(error, path_);
    }

    void discard() { file_.reset(); }

private:
    py::object table_object_;
    PathArgument path_;
    std::unique_ptr<ResultFile> file_;
};

// The reason a run must not write these result paths (see
// result_path_conflict), without the ERROR prefix; empty when they are safe.
std::string path_conflict(py::handle input, py::handle pairs, py::handle filtered)
{
    const std::string input_bytes = input.is_none() ? "" : path_argument(input).bytes;
    std::string reason = result_path_conflict(input_bytes.c_str(), path_argument(pairs).bytes.c_str(),
                                              path_argument(filtered).bytes.c_str());
    const std::string prefix = "ERROR: ";
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    return reason;
}

}  // namespace

void bind_result_writers(py::module_& m)
{
    py::class_<ResultTable>(m, "_ResultTable", "A table whose result files the tool's writers write.")
        .def(py::init(&result_table_of_values), py::arg("values"), py::arg("ids"), py::arg("names"),
             py::arg("samples"))
        .def_static("read", &read_result_table, py::arg("path"))
        .def_property_readonly("genes", [](const ResultTable& table) { return table.table().gene_count(); })
        .def_property_readonly("samples", [](const ResultTable& table) { return table.table().sample_count(); })
        .def("binned", [](const ResultTable& table) { return table.table().binned(); },
             "The table binned as the tool bins it.");

    py::class_<PairList>(m, "_PairList", "The pair list, written range by range in the list's order.")
        .def(py::init<py::object, py::handle>(), py::arg("table"), py::arg("path"))
        .def("add", &PairList::add, py::arg("first"), py::arg("second"), py::arg("score"))
        .def("finish", &PairList::finish)
        .def("discard", &PairList::discard);

    py::class_<FilteredFile>(m, "_FilteredFile", "The filtered table, written from a finished pair list.")
        .def(py::init<py::object, py::handle>(), py::arg("table"), py::arg("path"))
        .def("write", &FilteredFile::write, py::arg("pairs"))
        .def("discard", &FilteredFile::discard);

    py::class_<ProgressLine>(m, "_ProgressLine", "The tool's progress line on standard error, on a terminal.")
        .def(py::init([] { return std::unique_ptr<ProgressLine>(new ProgressLine(ProgressLine::on_standard_error())); }))
        .def("start", &ProgressLine::start)
        .def("update", &ProgressLine::update, py::arg("done"), py::arg("total"))
        .def("finish", &ProgressLine::finish);

    m.def("_result_path_conflict", &path_conflict, py::arg("input"), py::arg("pairs"), py::arg("filtered"));
    m.def("_mark_derived_result_path",
          [](py::handle path, const std::string& option) {
              mark_derived_result_path(path_argument(path).bytes.c_str(), option.c_str());
          },
          py::arg("path"), py::arg("option"));
}
