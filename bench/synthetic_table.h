// Seeded, deterministic synthetic expression tables for the benchmarks.
#pragma once

#include <cstdint>
#include <string>

#include "p_libdata.h"

// The text of a table of `genes` lines and `samples` columns that looks like
// log2 expression data: gene-specific means and spreads on the 0-16 scale
// (most genes spanning two to five bins), co-expressed modules, a few outlier
// samples, about two percent missing values and one percent constant genes.
// The same arguments give the same text on every platform.
std::string synthetic_table_text(uint32_t genes, uint32_t samples, uint64_t seed = 1);

// The same table loaded through the reader (released with free_table).
GeneTable synthetic_table(uint32_t genes, uint32_t samples, uint64_t seed = 1);
