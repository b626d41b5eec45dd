#include "sparse_structure.h"

#include <pybind11/numpy.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "module_support.h"

namespace {

[[noreturn]] void broken(const std::string& what)
{
    throw py::value_error("the sparse matrix's structure is broken: " + what);
}

std::string item(const char* name, uint64_t k) { return std::string(name) + "[" + std::to_string(k) + "]"; }

// An array of the matrix as NumPy holds it: C-ordered, in the machine's byte
// order (copied only when it is not), of `dimensions` dimensions.
py::array matrix_array(py::handle matrix, const char* name, int dimensions)
{
    if (!py::hasattr(matrix, name)) broken(std::string("it has no ") + name);
    py::array array = numpy().attr("asarray")(matrix.attr(name));
    if (array.ndim() != dimensions)
        broken(std::string(name) + " is " + std::to_string(array.ndim()) + "-D, not " + std::to_string(dimensions) +
               "-D");
    const py::dtype type = array.dtype();
    if (!type.attr("isnative").cast<bool>()) array = array.attr("astype")(type.attr("newbyteorder")("="));
    return numpy().attr("ascontiguousarray")(array);
}

// An index array: 1-D, of integers.
py::array index_array(py::handle matrix, const char* name)
{
    py::array array = matrix_array(matrix, name, 1);
    const char kind = array.dtype().kind();
    if (kind != 'i' && kind != 'u')
        broken(std::string(name) + " holds dtype " + py::str(array.dtype()).cast<std::string>() + ", not integers");
    return array;
}

// Calls f(values, count) with the integers of an index array in their own type.
template <typename F>
void with_integers(const py::array& array, F&& f)
{
    const auto count = static_cast<uint64_t>(array.size());
    const void* data = array.data();
    const bool is_signed = array.dtype().kind() == 'i';
    switch (array.itemsize()) {
    case 1:
        return is_signed ? f(static_cast<const int8_t*>(data), count) : f(static_cast<const uint8_t*>(data), count);
    case 2:
        return is_signed ? f(static_cast<const int16_t*>(data), count) : f(static_cast<const uint16_t*>(data), count);
    case 4:
        return is_signed ? f(static_cast<const int32_t*>(data), count) : f(static_cast<const uint32_t*>(data), count);
    case 8:
        return is_signed ? f(static_cast<const int64_t*>(data), count) : f(static_cast<const uint64_t*>(data), count);
    default: broken("its index arrays hold integers of " + std::to_string(array.itemsize()) + " bytes");
    }
}

template <typename T>
std::string number(T value)
{
    return std::to_string(value);
}

template <typename T>
bool below_zero(T value)
{
    if constexpr (std::is_signed_v<T>)
        return value < 0;
    else
        return false;
}

// Each index lies in [0, bound).
void check_range(const py::array& indices, const char* name, uint64_t bound, const char* unit)
{
    with_integers(indices, [&](const auto* values, uint64_t count) {
        for (uint64_t k = 0; k < count; ++k) {
            const auto value = values[k];
            if (below_zero(value) || static_cast<uint64_t>(value) >= bound)
                broken(item(name, k) + " is " + number(value) + ", outside the " + std::to_string(bound) + " " + unit);
        }
    });
}

uint64_t length(const py::array& array) { return static_cast<uint64_t>(array.shape(0)); }

// The (rows, columns) of the matrix.
std::pair<uint64_t, uint64_t> matrix_shape(py::handle matrix)
{
    const py::tuple shape = py::tuple(matrix.attr("shape"));
    if (shape.size() != 2) broken("its shape has " + std::to_string(shape.size()) + " dimensions, not 2");
    const auto rows = shape[0].cast<long long>(), columns = shape[1].cast<long long>();
    if (rows < 0 || columns < 0) broken("its shape is negative");
    return {static_cast<uint64_t>(rows), static_cast<uint64_t>(columns)};
}

// indptr, indices and the entries of compressed slices (rows of CSR and BSR,
// columns of CSC): `major` slices of indices below `minor`. Returns whether
// every slice's indices strictly ascend.
bool check_compressed(py::handle matrix, uint64_t major, uint64_t minor, uint64_t entries, const char* slices,
                      const char* units)
{
    const py::array indptr = index_array(matrix, "indptr"), indices = index_array(matrix, "indices");
    if (length(indptr) != major + 1)
        broken("indptr holds " + std::to_string(length(indptr)) + " entries, not the " + std::to_string(major + 1) +
               " that " + std::to_string(major) + " " + slices + " need");
    if (length(indices) != entries)
        broken("indices and data hold " + std::to_string(length(indices)) + " and " + std::to_string(entries) +
               " entries");
    with_integers(indptr, [&](const auto* starts, uint64_t) {
        if (starts[0] != 0) broken("indptr[0] is " + number(starts[0]) + ", not 0");
        for (uint64_t k = 1; k <= major; ++k)
            if (starts[k] < starts[k - 1])
                broken(item("indptr", k) + " is " + number(starts[k]) + ", below " + item("indptr", k - 1) + " (" +
                       number(starts[k - 1]) + "): it must not go back");
        if (static_cast<uint64_t>(starts[major]) != entries)
            broken(item("indptr", major) + " is " + number(starts[major]) + ", not the " + std::to_string(entries) +
                   " entries of indices and data");
    });
    check_range(indices, "indices", minor, units);
    bool canonical = true;
    with_integers(indptr, [&](const auto* starts, uint64_t) {
        with_integers(indices, [&](const auto* values, uint64_t) {
            for (uint64_t s = 0; s < major && canonical; ++s)
                for (auto e = starts[s] + 1; e < starts[s + 1]; ++e)
                    if (values[e] <= values[e - 1]) {
                        canonical = false;
                        break;
                    }
        });
    });
    return canonical;
}

void check_coordinates(py::handle matrix, uint64_t rows, uint64_t columns)
{
    const py::array row = index_array(matrix, "row"), col = index_array(matrix, "col");
    const py::array data = matrix_array(matrix, "data", 1);
    if (length(row) != length(data) || length(col) != length(data))
        broken("row, col and data hold " + std::to_string(length(row)) + ", " + std::to_string(length(col)) +
               " and " + std::to_string(length(data)) + " entries");
    check_range(row, "row", rows, "rows");
    check_range(col, "col", columns, "columns");
}

// A LIL matrix: for each row a list of columns and a list of as many values.
void check_row_lists(py::handle matrix, uint64_t rows, uint64_t columns)
{
    const py::sequence column_lists = matrix.attr("rows"), value_lists = matrix.attr("data");
    if (py::len(column_lists) != rows || py::len(value_lists) != rows)
        broken("rows and data hold " + std::to_string(py::len(column_lists)) + " and " +
               std::to_string(py::len(value_lists)) + " lists, not the " + std::to_string(rows) + " of its rows");
    for (uint64_t r = 0; r < rows; ++r) {
        const py::object listed = column_lists[r], values = value_lists[r];
        if (!py::isinstance<py::list>(listed) || !py::isinstance<py::list>(values))
            broken(item("rows", r) + " and " + item("data", r) + " must be lists");
        const py::list list = listed;
        if (py::len(list) != py::len(values))
            broken(item("rows", r) + " holds " + std::to_string(py::len(list)) + " columns but " + item("data", r) +
                   " " + std::to_string(py::len(values)) + " values");
        for (size_t k = 0; k < list.size(); ++k) {
            const py::handle column = list[k];
            if (!PyIndex_Check(column.ptr())) broken(item("rows", r) + "[" + std::to_string(k) + "] is not an integer");
            const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(column.ptr()));
            if (!index) throw py::error_already_set();
            int overflow = 0;
            const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
            if (overflow != 0 || value < 0 || static_cast<uint64_t>(value) >= columns)
                broken(item("rows", r) + "[" + std::to_string(k) + "] is " + std::to_string(value) + ", outside the " +
                       std::to_string(columns) + " columns");
        }
    }
}

void check_diagonals(py::handle matrix)
{
    const py::array offsets = index_array(matrix, "offsets");
    const py::array data = matrix_array(matrix, "data", 2);
    if (length(offsets) != length(data))
        broken("offsets holds " + std::to_string(length(offsets)) + " diagonals but data " +
               std::to_string(length(data)));
}

}  // namespace

bool check_sparse_structure(py::handle matrix)
{
    const std::string format = py::str(matrix.attr("format"));
    const auto [rows, columns] = matrix_shape(matrix);
    if (format == "csr" || format == "csc") {
        const uint64_t entries = length(matrix_array(matrix, "data", 1));
        const bool by_rows = format == "csr";
        const bool ascending = check_compressed(matrix, by_rows ? rows : columns, by_rows ? columns : rows, entries,
                                                by_rows ? "rows" : "columns", by_rows ? "columns" : "rows");
        return by_rows && ascending;
    }
    if (format == "bsr") {
        const py::array data = matrix_array(matrix, "data", 3);
        const auto block_rows = static_cast<uint64_t>(data.shape(1)), block_columns = static_cast<uint64_t>(data.shape(2));
        if (block_rows == 0 || block_columns == 0 || rows % block_rows != 0 || columns % block_columns != 0)
            broken("its blocks of " + std::to_string(block_rows) + " x " + std::to_string(block_columns) +
                   " do not tile its shape");
        check_compressed(matrix, rows / block_rows, columns / block_columns, length(data), "rows of blocks",
                         "columns of blocks");
    } else if (format == "coo") {
        check_coordinates(matrix, rows, columns);
    } else if (format == "lil") {
        check_row_lists(matrix, rows, columns);
    } else if (format == "dia") {
        check_diagonals(matrix);
    }
    return false;
}
