#include "significance_bindings.h"

#include <pybind11/numpy.h>

#include <cmath>
#include <string>
#include <vector>

#include "binned.h"
#include "module_support.h"

namespace {

template <typename T>
py::array_t<T> array_of(const std::vector<T>& values)
{
    py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

template <typename T, typename From>
py::array_t<T> converted(const std::vector<From>& values)
{
    py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// The scan of first genes [first, last) at level, as bytes.
py::bytes significance_scan(const Binned& binned, double level, uint32_t first, uint32_t last, int32_t threads)
{
    if (threads < 1) throw py::value_error("threads must be at least 1");
    if (first > last || last > binned.genes()) throw py::value_error("the range of first genes lies outside the table");
    std::vector<uint8_t> bytes;
    {
        py::gil_scoped_release unlocked;
        significance_scan_bytes(binned.get(), first, last, level, threads, nullptr, &bytes);
    }
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

double fdr_argument(py::handle value)
{
    if (value.is_none()) return 0.0;
    if (!PyNumber_Check(value.ptr()) || PyComplex_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw py::type_error("fdr must be a number or None, not " + type_name(value));
    const double number = PyFloat_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    if (!(number > 0 && number < 1)) throw py::value_error("fdr must lie strictly between 0 and 1");
    return number;
}

Selection::Selection(py::object binned, py::handle fdr) : binned_(std::move(binned))
{
    const double rate = fdr_argument(fdr);
    if (rate == 0.0) throw py::value_error("fdr must lie strictly between 0 and 1");
    selection_ = std::make_unique<SignificanceSelection>(binned_.cast<const Binned&>().get(), rate);
}

// The links a run lists with these settings, with their edge values, as a
// dict of arrays named as the edge table's columns (score the pair list's
// cell, edge_score the edge table's score), p as a float (0 below the
// double range).
py::dict tested_link_dict(const Binned& binned, float threshold, bool threshold_given, double fdr, double dpi,
                          int32_t threads, const Selection* resolved)
{
    RunOptions options;
    init_run_options(&options);
    options.threshold = threshold;
    options.fdr = fdr;
    options.fdr_keeps_threshold = threshold_given;
    options.dpi = dpi;
    options.threads = threads;
    MiSettings scoring;
    init_mi_settings(&scoring);
    scoring._threads = threads;
    TestedLinkArrays tested;
    {
        py::gil_scoped_release unlocked;
        if (!tested_links(binned.get(), options, scoring, resolved ? &resolved->get() : nullptr, &tested))
            throw std::runtime_error("the scoring stopped before it was complete");
    }
    std::vector<double> p(tested.log2_p.size());
    for (size_t k = 0; k < p.size(); ++k) p[k] = std::exp2(tested.log2_p[k]);
    py::dict columns;
    columns["first"] = converted<int64_t>(tested.links._first);
    columns["second"] = converted<int64_t>(tested.links._second);
    columns["score"] = array_of(tested.links._score);
    columns["edge_score"] = array_of(tested.score);
    columns["reverse_score"] = array_of(tested.reverse_score);
    columns["mi_bits"] = array_of(tested.mi_bits);
    columns["expected_mi"] = array_of(tested.expected_mi);
    columns["p"] = array_of(p);
    columns["q"] = array_of(tested.q);
    return columns;
}

void bind_significance(py::module_& m)
{
    m.def("_significance_scan", &significance_scan, py::arg("binned"), py::arg("level"), py::arg("first"),
          py::arg("last"), py::arg("threads") = 1,
          "The significance scan of the first genes [first, last) at level, as bytes for "
          "_SignificanceSelection.add.");
    py::class_<Selection>(m, "_SignificanceSelection",
                          "The pairs significant at a false discovery rate: range scans added in order, then "
                          "the global step.")
        .def(py::init<py::object, py::handle>(), py::arg("binned"), py::arg("fdr"))
        .def_property_readonly("level", [](const Selection& s) { return s.get().level(); })
        .def_property_readonly("tested", [](const Selection& s) { return s.get().tested(); })
        .def_property_readonly("scans", [](const Selection& s) { return s.get().scans(); })
        .def_property_readonly("resolved", [](const Selection& s) { return s.get().resolved(); })
        .def_property_readonly("significant", [](const Selection& s) { return s.get().significant(); })
        .def_property_readonly("cutoff", [](const Selection& s) { return s.get().cutoff(); })
        .def("add",
             [](Selection& s, const py::bytes& scan) {
                 const std::string_view view = scan;
                 try {
                     s.get().add(reinterpret_cast<const uint8_t*>(view.data()), view.size());
                 } catch (const std::invalid_argument& bad) {
                     throw py::value_error(bad.what());
                 }
             },
             py::arg("scan"))
        .def("resolve",
             [](Selection& s, int32_t threads) {
                 py::gil_scoped_release unlocked;
                 return s.get().resolve(threads);
             },
             py::arg("threads") = 2,
             "The global step: True when the pairs are known, False when every range must be scanned "
             "again at the (higher) level.");
    m.def("_tested_links",
          [](const Binned& binned, float threshold, bool threshold_given, py::handle fdr, py::handle dpi,
             int32_t threads, const Selection* resolved) {
              if (threads < 1) throw py::value_error("threads must be at least 1");
              const double tolerance = dpi.is_none() ? NAN : dpi.cast<double>();
              if (resolved != nullptr && !resolved->get().resolved())
                  throw py::value_error("the selection is not resolved");
              return tested_link_dict(binned, threshold, threshold_given, fdr_argument(fdr), tolerance, threads,
                                      resolved);
          },
          py::arg("binned"), py::arg("threshold"), py::arg("threshold_given"), py::arg("fdr"),
          py::arg("dpi") = py::none(), py::arg("threads") = 2, py::arg("selection") = nullptr,
          "The links a run lists, each with its edge values: a dict of arrays first, second, score (the "
          "pair list's), edge_score, reverse_score, mi_bits, expected_mi, p and q.");
}
