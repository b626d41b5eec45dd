#include "input_table.h"

#include <pybind11/numpy.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "module_support.h"
#include "output.h"

namespace {

// The Python exception for a failed load of a table file: an OSError
// (FileNotFoundError, PermissionError, IsADirectoryError, ...) for a file
// that cannot be read, a ValueError naming the reason for a file whose
// content is not a table.
[[noreturn]] void raise_load_failure(const ReadReport& report, const PathArgument& path)
{
    switch (report._failure) {
    case kReadCannotOpen:
    case kReadFailed:
        if (report._error != 0) raise_with_errno(PyExc_OSError, report._error, path.shown);
        break;
    case kReadIsDirectory: raise_with_errno(PyExc_OSError, EISDIR, path.shown);
    default: break;
    }
    std::string reason = read_failure_text(report, path.bytes.c_str());
    if (reason.find(path.bytes) == std::string::npos)
        reason = "cannot load " + path.bytes + (reason.empty() ? "" : ": " + reason);
    PyErr_SetObject(report._failure == kReadChanged ? PyExc_OSError : PyExc_ValueError, text(reason.c_str()).ptr());
    throw py::error_already_set();
}

// The 10x reader gives its reason as text only: files it cannot open or
// read, and a matrix that changes while it is read, are OSErrors.
[[noreturn]] void raise_directory_failure(const std::string& failure)
{
    const bool unreadable = failure.rfind("cannot open ", 0) == 0 || failure.rfind("cannot read ", 0) == 0 ||
                            failure.find(" changed while it was read") != std::string::npos;
    PyErr_SetObject(unreadable ? PyExc_OSError : PyExc_ValueError, text(failure.c_str()).ptr());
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

InputTable InputTable::read(py::handle path_value)
{
    const PathArgument path = path_argument(path_value);
    InputTable table;
    if (is_10x_directory(path.bytes.c_str())) {
        table.sparse_ = std::make_unique<SparseTable>();
        std::string failure;
        bool read = false;
        {
            py::gil_scoped_release unlocked;
            read = read_10x_directory(path.bytes.c_str(), table.sparse_.get(), &failure);
        }
        if (!read) raise_directory_failure(failure);
        return table;
    }
    GeneTable loaded = nullptr;
    ReadReport report{};
    {
        py::gil_scoped_release unlocked;
        read_table_report(path.bytes.c_str(), &loaded, &report);
    }
    if (loaded == nullptr) raise_load_failure(report, path);
    table.read_.reset(loaded);
    table.genes_ = loaded;
    if (::gene_count(loaded) == 0) {
        report._failure = kReadChanged;
        raise_load_failure(report, path);
    }
    for (const std::string& note : read_notes(report))
        py::module_::import("warnings").attr("warn")(text((path.bytes + ": " + note).c_str()),
                                                     py::handle(PyExc_UserWarning), 2);
    return table;
}

InputTable InputTable::of_values(py::handle values, TableTexts texts)
{
    InputTable table;
    if (is_sparse_matrix(values)) {
        const SparseRows rows = sparse_rows(values);
        auto sparse = std::make_unique<SparseTable>();
        sparse->_ids = std::move(texts.ids);
        sparse->_names = std::move(texts.names);
        sparse->_samples = std::move(texts.samples);
        sparse->_starts.assign(rows.starts.data(), rows.starts.data() + rows.genes + 1);
        const uint64_t entries = sparse->_starts.back();
        sparse->_columns.assign(rows.columns.data(), rows.columns.data() + entries);
        sparse->_values.assign(rows.values.data(), rows.values.data() + entries);
        table.sparse_ = std::move(sparse);
        return table;
    }
    const ExpressionRows rows = expression_rows(values);
    table.array_ = std::make_unique<ArrayTable>(rows.rows.data(), rows.mask(), static_cast<uint32_t>(rows.rows.shape(0)),
                                                static_cast<uint32_t>(rows.rows.shape(1)), std::move(texts));
    table.genes_ = table.array_->get();
    return table;
}

uint32_t InputTable::gene_count() const { return sparse_ ? sparse_gene_count(*sparse_) : ::gene_count(genes_); }

uint32_t InputTable::sample_count() const { return sparse_ ? sparse_sample_count(*sparse_) : genes_[0]._ncols; }

Binned InputTable::binned() const
{
    BinnedTable* binned = nullptr;
    {
        py::gil_scoped_release unlocked;
        binned = sparse_ ? bin_sparse_table(*sparse_) : bin_gene_table(genes_, gene_count());
    }
    return Binned(binned);
}

bool InputTable::write_filtered(ResultFile& file, const std::vector<uint8_t>& linked) const
{
    py::gil_scoped_release unlocked;
    return sparse_ ? write_filtered_sparse(file, *sparse_, linked)
                   : write_filtered_genes(file, genes_, gene_count(), linked);
}

namespace {

// A table as read_table returns it.
struct Table {
    py::list ids;
    py::list names;
    py::list samples;
    py::object values;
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
    InputTable input = InputTable::read(path);
    return input.sparse() != nullptr ? sparse_table(*input.sparse()) : dense_table(input.genes());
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
        .def("__repr__", [](const Table& table) {
            return "<tolbrane.Table: " + std::to_string(py::len(table.ids)) + " genes x " +
                   std::to_string(py::len(table.samples)) + " samples>";
        });

    m.def("read_table", &table_from_file, py::arg("path"),
          "Reads a tab-separated expression table (header with ID and Name, one gene per line), plain or\n"
          "gzip-compressed, or a 10x directory (matrix.mtx, features.tsv or genes.tsv, barcodes.tsv, each\n"
          "possibly as NAME.gz), whose values come as a SciPy CSR matrix (SciPy is then needed).\n\n"
          "Raises OSError (FileNotFoundError, IsADirectoryError, ...) when a file cannot be read or\n"
          "changes while it is read, and ValueError naming the reason when it holds no table (no data\n"
          "lines, no header, compressed in a format other than gzip, a malformed 10x file).");
}
