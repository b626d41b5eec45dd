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

std::vector<std::string> text_list(py::handle values, const char* what, size_t count)
{
    std::vector<std::string> texts;
    texts.reserve(count);
    for (py::handle value : py::iter(values)) texts.push_back(text_bytes(value, what));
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
