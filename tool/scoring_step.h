// Scores a loaded table and writes both result files.
#pragma once

#include <cstdint>

#include "load_step.h"
#include "run_settings.h"

struct ScoringResult {
    bool enough_memory;    // false: nothing was written and the run must say so
    bool pairs_written;    // the pair list was written whole
    bool filtered_written; // the filtered table was written whole
};

// Scores every pair of the table's genes on the settings' threads, with a
// progress line on a terminal, and writes the pair list and the filtered
// table. The pair list is written as the rows are scored; no n x n matrix is
// held, but for tables the binned form cannot take (genes of differing
// lengths).
ScoringResult score_and_write(const RunSettings& settings, const LoadedTable& table);
