// The sections of the report page, each appended to the page's text as HTML
// with inline SVG. Every figure is a <figure id="fig-..."> whose marks carry
// a class (bar, curve, point, cell, edge, node) and a <title> with their
// numbers, which browsers show on hover.
#pragma once

#include <string>

#include "run_report.h"

// The run's facts: version, command line, input, table, link rule, filter,
// links, threads, time and memory.
void append_run_section(std::string& out, const RunReport& report);

// One grid of the score distribution (fig-scores), links and linked genes
// against the threshold (fig-threshold), links against q in FDR runs
// (fig-q), score against entropy (fig-density), the degree distribution and
// the top hubs (append_degree_figures); then the numbers behind the first
// two as a folded table.
void append_score_section(std::string& out, const RunReport& report);

// The degree distribution (fig-degrees) and the table of top hubs
// (hub-table), across the grid's whole width when `wide_hubs`.
void append_degree_figures(std::string& out, const RunReport& report, bool wide_hubs);

// The figure of score against the first gene's entropy as a 2-D density
// (fig-density), for the score section.
void append_density_figure(std::string& out, const RunReport& report);

// The network around the top hubs, laid out by force_layout (fig-network).
void append_network_section(std::string& out, const RunReport& report);

// The joint bin tables of the strongest links as heat maps (fig-joint).
void append_joint_section(std::string& out, const RunReport& report);
