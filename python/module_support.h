// What the units of the Python module share: texts between Python and the
// library, and the exceptions Python gets.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace py = pybind11;

// The name of a value's type, for messages.
std::string type_name(py::handle value);

py::module_ numpy();

// Text from the library as str; bytes that are not UTF-8 are kept as
// surrogate escapes (os.fsencode-style), so nothing is lost.
py::str text(const char* bytes);

// The bytes of a str as text() made it (UTF-8, surrogate escapes back to
// their bytes), or of a bytes object; `what` names the argument in errors.
// NUL bytes are refused: the library's texts end at the first.
std::string text_bytes(py::handle value, const char* what);
// text_bytes of every item of an iterable, which must hold `count` of them,
// none with a tab or LF, nor a CR unless `carriage_returns` (the table
// reader keeps one inside a field); errors name the item as what[index].
std::vector<std::string> text_list(py::handle values, const char* what, size_t count, bool carriage_returns = false);

// os.fspath of a path argument, and its bytes (os.fsencode) for the C calls.
struct PathArgument {
    py::object shown;  // for messages and exceptions
    std::string bytes;
};
PathArgument path_argument(py::handle path);

// Raises `type` (an OSError subclass picked by errno) for the error number
// and the path.
[[noreturn]] void raise_with_errno(PyObject* type, int error, const py::object& path);
