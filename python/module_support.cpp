#include "module_support.h"

#include <cerrno>
#include <cstring>

std::string type_name(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

py::module_ numpy() { return py::module_::import("numpy"); }

py::str text(const char* bytes)
{
    PyObject* decoded = PyUnicode_DecodeUTF8(bytes, static_cast<py::ssize_t>(std::strlen(bytes)), "surrogateescape");
    if (decoded == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

std::string text_bytes(py::handle value, const char* what)
{
    std::string bytes;
    if (PyUnicode_Check(value.ptr())) {
        PyObject* encoded = PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape");
        if (encoded == nullptr) throw py::error_already_set();
        bytes = py::reinterpret_steal<py::bytes>(encoded);
    } else if (PyBytes_Check(value.ptr())) {
        bytes = py::reinterpret_borrow<py::bytes>(value);
    } else {
        throw py::type_error(std::string(what) + " must be str, not " + type_name(value));
    }
    if (bytes.find('\0') != std::string::npos) throw py::value_error(std::string(what) + " contains a NUL character");
    return bytes;
}

std::vector<std::string> text_list(py::handle values, const char* what, size_t count, bool carriage_returns)
{
    std::vector<std::string> texts;
    texts.reserve(count);
    for (py::handle value : py::iter(values)) {
        const std::string item = std::string(what) + "[" + std::to_string(texts.size()) + "]";
        std::string bytes = text_bytes(value, item.c_str());
        // A result file's fields are separated by tabs and its lines end at
        // line ends: such a text would shift every field after it.
        const size_t at = bytes.find_first_of(carriage_returns ? "\t\n" : "\t\r\n");
        if (at != std::string::npos)
            throw py::value_error(item + " contains " +
                                  (bytes[at] == '\t'   ? "a tab, which separates the result files' fields"
                                   : bytes[at] == '\n' ? "a line feed, which ends the result files' lines"
                                                       : "a carriage return, which ends the result files' lines"));
        texts.push_back(std::move(bytes));
    }
    if (texts.size() != count)
        throw py::value_error(std::string(what) + " hold " + std::to_string(texts.size()) + " texts, not the " +
                              std::to_string(count) + " of the values");
    return texts;
}

PathArgument path_argument(py::handle path)
{
    const py::module_ os = py::module_::import("os");
    PathArgument argument{os.attr("fspath")(path), ""};
    argument.bytes = py::bytes(os.attr("fsencode")(argument.shown));
    if (argument.bytes.find('\0') != std::string::npos) throw py::value_error("path contains a NUL byte");
    return argument;
}

void raise_with_errno(PyObject* type, int error, const py::object& path)
{
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(type, path.ptr());
    throw py::error_already_set();
}
