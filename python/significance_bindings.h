// The significance test from Python: a range's scan as bytes (for the
// workers of a cluster), the selection that adds the ranges and takes the
// global step (on the client), and the tested links with their edge values.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "tolbrane.h"

namespace py = pybind11;

// A SignificanceSelection that keeps its binned table alive.
class Selection {
public:
    Selection(py::object binned, py::handle fdr);
    const SignificanceSelection& get() const { return *selection_; }
    SignificanceSelection& get() { return *selection_; }

private:
    py::object binned_;  // a Binned
    std::unique_ptr<SignificanceSelection> selection_;
};

// A false discovery rate argument: None (0: none) or a number 0 < fdr < 1.
double fdr_argument(py::handle value);

class Binned;
// The links a run lists with these settings (a resolved selection, which
// may be null, spares the test), with their edge values, as a dict of arrays
// named as the edge table's columns (score the pair list's cell, edge_score
// the edge table's score; p a float, 0 below the double range).
py::dict tested_link_dict(const Binned& binned, float threshold, bool threshold_given, double fdr, double dpi,
                          int32_t threads, const Selection* resolved);

// Adds _significance_scan, _SignificanceSelection and _tested_links.
void bind_significance(py::module_& m);
