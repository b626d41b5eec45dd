// Tables for the module: read from a file by the library, or built from
// arrays with their texts. A failed load raises the Python exception of its
// kind.
#pragma once

#include <pybind11/pybind11.h>

#include "array_values.h"
#include "tolbrane.h"

namespace py = pybind11;

// Loads a table file (tab-separated, plain or gzip) or a 10x directory.
// Raises FileNotFoundError for a missing file (the table or one a 10x
// directory needs), another OSError (PermissionError, IsADirectoryError,
// ...) for one that cannot be read or that changes while it is read,
// ValueError naming the reason for one that holds no table (malformed, in an
// unsupported compression, too many samples) and MemoryError when memory
// runs out; the notes of a good load come as a UserWarning.
InputTable read_input_table(py::handle path);

// Raises the exception of a failed load (see read_input_table).
[[noreturn]] void raise_load_failure(const LoadFailure& failure);

// A dense array-like or a SciPy sparse matrix, genes x samples, with the
// texts of its genes and samples.
InputTable input_table_of_values(py::handle values, TableTexts texts);

// The values as gene records, genes x samples: a sparse matrix is made
// dense (its unstored values 0), for the builders that read records.
InputTable input_table_of_records(py::handle values);

// Binds Table and read_table.
void bind_read_table(py::module_& m);
