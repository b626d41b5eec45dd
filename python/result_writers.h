// The private classes that write the tool's result files from Python.
#pragma once

#include <pybind11/pybind11.h>

// Adds _ResultTable, _PairList, _FilteredFile, _ProgressLine,
// _result_path_conflict and _mark_derived_result_path to the module.
void bind_result_writers(pybind11::module_& m);
