// Loads the input of a run: a tab-separated table, or a 10x directory.
#pragma once

#include <cstdint>
#include <memory>

#include "p_libdata.h"
#include "p_libsparse.h"
#include "run_settings.h"

// A loaded table in one of its two forms.
struct LoadedTable {
    GeneTable genes = nullptr;             // a tab-separated table (released with free_table)
    std::unique_ptr<SparseTable> sparse;   // a 10x directory

    uint32_t gene_count() const;
};

// Loads settings._infile. On failure prints the load error line (and a note
// with the reason) and returns false; the notes of a good load are printed too.
bool load_input(const RunSettings& settings, LoadedTable* loaded);
