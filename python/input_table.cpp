#include "input_table.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "module_support.h"

namespace {

// An OSError of the failure's errno (FileNotFoundError, PermissionError, ...
// by its number) with the failure's file, and its message where it says more
// than the system's text.
[[noreturn]] void raise_os_error(PyObject* type, const LoadFailure& failure)
{
    const py::str file = text(failure.file.c_str());
    const std::string message = load_failure_text(failure);
    if (failure.error == 0) {
        PyErr_SetObject(type, text(message.c_str()).ptr());
        throw py::error_already_set();
    }
    const std::string system_text = std::strerror(failure.error);
    const bool plain = failure.message.find(system_text) != std::string::npos;
    const py::object error =
        py::reinterpret_borrow<py::object>(type)(failure.error, plain ? py::str(system_text) : text(message.c_str()), file);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

py::list text_list_of(const std::vector<std::string>& texts)
{
    py::list list(texts.size());
    for (size_t k = 0; k < texts.size(); ++k) list[k] = text(texts[k].c_str());
    return list;
}

// A NumPy array that takes over a vector's memory, its elements seen as
// Shown (of the same size).
template <typename Shown, typename Held>
py::array_t<Shown> array_taking(std::vector<Held>&& data)
{
    static_assert(sizeof(Shown) == sizeof(Held));
    auto* held = new std::vector<Held>(std::move(data));
    const py::capsule owner(held, [](void* vector) { delete static_cast<std::vector<Held>*>(vector); });
    return py::array_t<Shown>(static_cast<py::ssize_t>(held->size()), reinterpret_cast<const Shown*>(held->data()),
                              owner);
}

}  // namespace

void raise_load_failure(const LoadFailure& failure)
{
    const py::str message = text(load_failure_text(failure).c_str());
    switch (failure.status) {
    case LoadStatus::kMissing: raise_os_error(PyExc_FileNotFoundError, failure);
    case LoadStatus::kUnreadable:
    case LoadStatus::kChanged: raise_os_error(PyExc_OSError, failure);
    case LoadStatus::kOutOfMemory: PyErr_SetObject(PyExc_MemoryError, message.ptr()); break;
    default: PyErr_SetObject(PyExc_ValueError, message.ptr()); break;
    }
    throw py::error_already_set();
}

InputTable read_input_table(py::handle path_value)
{
    const PathArgument path = path_argument(path_value);
    InputTable table;
    LoadFailure failure;
    bool loaded = false;
    {
        py::gil_scoped_release unlocked;
        loaded = load_input_table(path.bytes.c_str(), &table, &failure);
    }
    if (!loaded) raise_load_failure(failure);
    for (const std::string& note : table.notes())
        py::module_::import("warnings").attr("warn")(text((path.bytes + ": " + note).c_str()),
                                                     py::handle(PyExc_UserWarning), 2);
    return table;
}

InputTable input_table_of_values(py::handle values, TableTexts texts)
{
    if (is_sparse_matrix(values)) {
        const SparseRows rows = sparse_rows(values);
        SparseTable sparse;
        sparse._ids = std::move(texts.ids);
        sparse._names = std::move(texts.names);
        sparse._samples = std::move(texts.samples);
        sparse._starts.assign(rows.starts.data(), rows.starts.data() + rows.genes + 1);
        const uint64_t entries = sparse._starts.back();
        sparse._columns.assign(rows.columns.data(), rows.columns.data() + entries);
        sparse._values.assign(rows.values.data(), rows.values.data() + entries);
        return InputTable::of_sparse(std::move(sparse));
    }
    const ExpressionRows rows = expression_rows(values);
    const auto genes = static_cast<uint32_t>(rows.rows.shape(0)), samples = static_cast<uint32_t>(rows.rows.shape(1));
    const float* data = rows.rows.data();
    const bool* masked = rows.mask();
    return InputTable::of_values(genes, samples, std::move(texts.ids), std::move(texts.names), std::move(texts.samples),
                                 [&](float* out) {
                                     const size_t cells = size_t{genes} * samples;
                                     std::memcpy(out, data, cells * sizeof(float));
                                     // A masked entry is a missing value.
                                     if (masked != nullptr)
                                         for (size_t k = 0; k < cells; ++k)
                                             if (masked[k]) out[k] = std::numeric_limits<float>::quiet_NaN();
                                 });
}

InputTable input_table_of_records(py::handle values)
{
    if (!is_sparse_matrix(values)) return input_table_of_values(values, {});
    const SparseRows rows = sparse_rows(values);
    const uint64_t* starts = rows.starts.data();
    const uint32_t* columns = rows.columns.data();
    const float* listed = rows.values.data();
    const uint32_t samples = rows.samples;
    return InputTable::of_values(rows.genes, samples, {}, {}, {}, [&](float* out) {
        std::fill(out, out + size_t{rows.genes} * samples, 0.0f);
        for (uint32_t g = 0; g < rows.genes; ++g)
            for (uint64_t e = starts[g]; e < starts[g + 1]; ++e) out[size_t{g} * samples + columns[e]] = listed[e];
    });
}

namespace {

// A table as read_table returns it, with the path it was read from (which
// result files must never overwrite).
struct Table {
    py::list ids;
    py::list names;
    py::list samples;
    py::object values;
    py::object source = py::none();
};

// A 10x directory's table with its values a SciPy CSR matrix that takes over
// the reader's arrays: never dense, never copied but for the row starts.
Table sparse_table(SparseTable& sparse)
{
    py::module_ scipy_sparse;
    try {
        scipy_sparse = py::module_::import("scipy.sparse");
    } catch (py::error_already_set& missing) {
        if (!missing.matches(PyExc_ImportError)) throw;
        throw py::import_error("reading a 10x directory needs SciPy, whose sparse matrix holds its values (Debian: "
                               "python3-scipy)");
    }
    const uint32_t genes = sparse_gene_count(sparse), samples = sparse_sample_count(sparse);
    Table table{text_list_of(sparse._ids), text_list_of(sparse._names), text_list_of(sparse._samples), py::none()};
    py::array columns;
    if (samples <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        columns = array_taking<int32_t>(std::move(sparse._columns));
    else
        columns = py::array_t<int64_t>(py::array_t<uint32_t>(static_cast<py::ssize_t>(sparse._columns.size()),
                                                             sparse._columns.data()));
    const py::array values = array_taking<float>(std::move(sparse._values));
    const py::array starts = array_taking<int64_t>(std::move(sparse._starts));
    table.values = scipy_sparse.attr("csr_matrix")(py::make_tuple(values, columns, starts),
                                                   py::arg("shape") = py::make_tuple(genes, samples),
                                                   py::arg("copy") = false);
    return table;
}

Table dense_table(GeneTable loaded)
{
    const uint32_t n = gene_count(loaded);
    const uint32_t ncols = loaded[0]._ncols;
    py::array_t<float> values({py::ssize_t{n}, py::ssize_t{ncols}});
    Table table{py::list(n), py::list(n), py::list(ncols), values};
    float* cells = values.mutable_data();
    for (uint32_t g = 0; g < n; ++g) {
        table.ids[g] = text(loaded[g]._id);
        table.names[g] = text(loaded[g]._name);
        std::memcpy(cells + size_t{g} * ncols, loaded[g]._values, sizeof(float) * ncols);
    }
    for (uint32_t k = 0; k < ncols; ++k) table.samples[k] = text(loaded[0]._colnames[k]);
    return table;
}

Table table_from_file(py::handle path)
{
    InputTable input = read_input_table(path);
    Table table;
    if (input.sparse() == nullptr) {
        table = dense_table(input.genes());
    } else {
        const std::unique_ptr<SparseTable> sparse = input.release_sparse();
        table = sparse_table(*sparse);
    }
    table.source = py::module_::import("os").attr("fspath")(path);
    return table;
}

}  // namespace

void bind_read_table(py::module_& m)
{
    py::class_<Table>(m, "Table", "An expression table as read_table returns it.")
        .def_readonly("ids", &Table::ids, "The genes' IDs (first field of each data line), in file order.")
        .def_readonly("names", &Table::names, "The genes' names (second field).")
        .def_readonly("samples", &Table::samples, "The sample-column names of the header line.")
        .def_readonly("values", &Table::values,
                      "float32 array, genes x samples, NaN where a value is missing; for a 10x directory a\n"
                      "scipy.sparse.csr_matrix of float32, genes x samples, whose unlisted values are 0.")
        .def_readonly("_source", &Table::source, "The path the table was read from.")
        .def("__repr__", [](const Table& table) {
            return "<tolbrane.Table: " + std::to_string(py::len(table.ids)) + " genes x " +
                   std::to_string(py::len(table.samples)) + " samples>";
        });

    m.def("read_table", &table_from_file, py::arg("path"),
          "Reads a tab-separated expression table (header with ID and Name, one gene per line), plain or\n"
          "gzip-compressed, or a 10x directory (matrix.mtx, features.tsv or genes.tsv, barcodes.tsv, each\n"
          "possibly as NAME.gz), whose values come as a SciPy CSR matrix (SciPy is then needed).\n\n"
          "Raises FileNotFoundError for a missing file (the table, or one a 10x directory needs), another\n"
          "OSError (PermissionError, IsADirectoryError, ...) when a file cannot be read or changes while\n"
          "it is read, ValueError naming the reason when it holds no table (no data lines, no header,\n"
          "compressed in a format other than gzip, a malformed 10x file, 2^24 samples or more) and\n"
          "MemoryError when memory runs out.");
}
