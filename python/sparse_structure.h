// The structure of a SciPy sparse matrix, checked before SciPy's own
// routines see it: they trust their arrays, and a matrix whose arrays were
// replaced after it was made (an indptr that goes back, an index beyond the
// shape, arrays of differing lengths) makes them write out of bounds.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

// Raises ValueError naming what is wrong when the arrays of a sparse matrix
// of the formats SciPy converts in compiled code (CSR, CSC, BSR, COO, LIL,
// DIA) do not describe a matrix of its shape; reads the arrays where they
// lie. Returns, for a CSR matrix, whether it is canonical (each row's
// columns strictly ascending), found from its arrays: SciPy's cached flag
// outlives arrays assigned afterwards. False for other formats.
bool check_sparse_structure(py::handle matrix);
