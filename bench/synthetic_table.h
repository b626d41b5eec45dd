// Random expression tables for the benchmarks.
#pragma once

#include <cstdint>
#include <string>

#include "p_libdata.h"

// The text of a table of `genes` lines and `samples` columns, values on the
// 0-16 scale with about one missing value in fifty; the same for every call.
std::string synthetic_table_text(uint32_t genes, uint32_t samples);

// The same table loaded through the reader (released with free_table).
GeneTable synthetic_table(uint32_t genes, uint32_t samples);
