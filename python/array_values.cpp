#include "array_values.h"

#include <limits>

#include "module_support.h"
#include "sparse_structure.h"

namespace {

void check_counts(py::ssize_t genes, py::ssize_t samples)
{
    if (genes == 0) throw py::value_error("values hold no genes (no rows)");
    if (samples == 0) throw py::value_error("values hold no samples (no columns)");
    constexpr auto kMaxCount = static_cast<py::ssize_t>(std::numeric_limits<uint32_t>::max());
    if (genes > kMaxCount || samples > kMaxCount)
        throw py::value_error("values have more than 4294967295 rows or columns");
}

}  // namespace

py::object plain_values(py::handle values)
{
    const py::object given = py::reinterpret_borrow<py::object>(values);
    // A DataFrame can only come from a process that has imported pandas.
    PyObject* module = PyImport_GetModule(py::str("pandas").ptr());
    if (module == nullptr) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return given;
    }
    const py::object pandas = py::reinterpret_steal<py::object>(module);
    if (!py::isinstance(values, pandas.attr("DataFrame"))) return given;
    const py::object is_extension = pandas.attr("api").attr("types").attr("is_extension_array_dtype");
    bool nullable = false;
    for (const py::handle dtype : values.attr("dtypes")) {
        const std::string kind = py::str(dtype.attr("kind"));
        if (kind != "f" && kind != "i" && kind != "u") return given;  // refused as not numbers
        nullable = nullable || is_extension(dtype).cast<bool>();
    }
    if (!nullable) return given;
    return values.attr("to_numpy")(py::arg("dtype") = numpy().attr("float32"),
                                   py::arg("na_value") = numpy().attr("nan"));
}

py::array checked_array(py::handle values)
{
    const py::array array = numpy().attr("asarray")(plain_values(values));
    const char kind = array.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error("values must be numbers, not dtype " + py::str(array.dtype()).cast<std::string>());
    if (array.ndim() != 2)
        throw py::value_error("values must be a 2-D array of genes x samples, not " + std::to_string(array.ndim()) +
                              "-D");
    check_counts(array.shape(0), array.shape(1));
    return array;
}

bool is_masked_array(py::handle values)
{
    return numpy().attr("ma").attr("isMaskedArray")(values).cast<bool>();
}

ExpressionRows expression_rows(py::handle values)
{
    ExpressionRows expression{FloatRows::ensure(checked_array(values)), std::nullopt};
    if (!expression.rows) throw py::error_already_set();
    if (is_masked_array(values)) {
        expression.masked = MaskRows::ensure(numpy().attr("ma").attr("getmaskarray")(values));
        if (!*expression.masked) throw py::error_already_set();
    }
    return expression;
}

bool is_sparse_matrix(py::handle values)
{
    PyObject* module = PyImport_GetModule(py::str("scipy.sparse").ptr());
    if (module == nullptr) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return false;
    }
    const py::object sparse = py::reinterpret_steal<py::object>(module);
    return sparse.attr("issparse")(values).cast<bool>();
}

SparseRows sparse_rows(py::handle values)
{
    // SciPy's compiled routines trust a matrix's arrays, so they are checked
    // before any of them runs; a CSR matrix is checked again, since its
    // arrays are read here.
    bool canonical = check_sparse_structure(values);
    py::object rows = py::reinterpret_borrow<py::object>(values);
    const std::string format = py::str(values.attr("format"));
    if (format == "dok" || format == "dia") {
        // Converted in Python; what comes out is checked as any COO matrix.
        rows = rows.attr("tocoo")();
        check_sparse_structure(rows);
    }
    if (format != "csr") {
        rows = rows.attr("tocsr")();
        canonical = check_sparse_structure(rows);
    }
    const py::tuple shape = rows.attr("shape");
    const auto genes = shape[0].cast<py::ssize_t>(), samples = shape[1].cast<py::ssize_t>();
    check_counts(genes, samples);
    const char kind = py::array(rows.attr("data")).dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error("values must be numbers, not dtype " + py::str(rows.attr("dtype")).cast<std::string>());
    if (!canonical) {
        // A fresh copy: the caller's matrix stays as it was, and SciPy's
        // flags, which may claim a canonical form, are not carried over.
        rows = rows.attr("copy")();
        rows.attr("sum_duplicates")();  // sorts each row's columns too
    }
    SparseRows sparse{static_cast<uint32_t>(genes), static_cast<uint32_t>(samples),
                      decltype(SparseRows::starts)::ensure(rows.attr("indptr")),
                      decltype(SparseRows::columns)::ensure(rows.attr("indices")),
                      decltype(SparseRows::values)::ensure(rows.attr("data"))};
    if (!sparse.starts || !sparse.columns || !sparse.values) throw py::error_already_set();
    return sparse;
}
