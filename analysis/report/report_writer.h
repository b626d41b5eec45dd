// The HTML report of a run: one self-contained page (inline SVG figures, an
// inline style sheet and a small inline script for hover details; nothing
// fetched, so it opens anywhere, offline included).
#pragma once

#include <cstdio>
#include <string>

#include "run_report.h"

// The page for `report`. Every list is bounded when drawn (run_report.h), so
// the page stays well under 2 MB whatever the table.
std::string run_report_html(const RunReport& report);

// Writes the page to `out`. The stream stays open and the caller's; returns
// false when a write failed.
bool write_run_report(std::FILE* out, const RunReport& report);
