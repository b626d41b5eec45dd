// Arrays handed to the module, read as the library's tables: dense values
// (NumPy arrays and array-likes, masked arrays) and SciPy sparse matrices,
// genes x samples.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>


namespace py = pybind11;

// NumPy's NPY_ARRAY_ALIGNED, which pybind11 does not name: an array whose
// data are not aligned for their type (one made from a buffer at an odd
// offset, or one unpickled out of band) is copied, so that the library never
// reads a value across its alignment.
constexpr int kAlignedArray = 0x0100;

// C-ordered, aligned arrays of T, converted or copied where need be.
template <typename T>
using ReadableArray = py::array_t<T, py::array::c_style | py::array::forcecast | kAlignedArray>;

using FloatRows = ReadableArray<float>;
using MaskRows = py::array_t<bool, py::array::c_style | py::array::forcecast>;

// values as NumPy should read them: a pandas DataFrame of nullable number
// columns (Float32, Int64, ...), which NumPy reads as objects, becomes a
// float32 array with NaN for pd.NA; anything else is returned as it is.
py::object plain_values(py::handle values);

// numpy.asarray(plain_values(values)), once it is known to hold numbers in two non-empty
// dimensions of at most 2^32 - 1 each.
py::array checked_array(py::handle values);

// True for a masked array (numpy.ma).
bool is_masked_array(py::handle values);

// The values of a genes x samples array-like as the tables are built from
// them: C-ordered float32 rows and, for a NumPy masked array, its mask.
struct ExpressionRows {
    FloatRows rows;
    std::optional<MaskRows> masked;  // for a masked array

    const bool* mask() const { return masked ? masked->data() : nullptr; }
};
ExpressionRows expression_rows(py::handle values);

// The ID, name and sample texts of a table built from arrays.
struct TableTexts {
    std::vector<std::string> ids, names, samples;
};

// A SciPy sparse matrix can only come from a process that has imported
// scipy.sparse, so it is never imported here.
bool is_sparse_matrix(py::handle values);

// A SciPy sparse matrix as compressed rows in canonical form (each row's
// columns ascending, none twice; duplicates summed as SciPy sums them),
// values rounded to float32, in the types bin_sparse_values reads.
struct SparseRows {
    uint32_t genes;
    uint32_t samples;
    ReadableArray<uint64_t> starts;
    ReadableArray<uint32_t> columns;
    ReadableArray<float> values;
};
SparseRows sparse_rows(py::handle values);
