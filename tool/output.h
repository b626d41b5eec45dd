// What a run prints and writes: the settings echo and the two result files.
#pragma once

#include <cstdint>
#include <vector>

#include "p_libdata.h"
#include "p_libsparse.h"
#include "run_settings.h"

// Prints the six settings lines and the "[please, wait...]" line; nothing for
// a null pointer.
void print_settings(const RunSettings* settings);

// Writes the header and one line per linked pair i < j: both IDs and the upper
// cell. The file is replaced whole or not at all (see ResultFile); when it
// cannot be written at all the listing goes to standard output. Returns false
// when writing fails (a full disk, say), leaving any old file as it was.
bool write_pairs(const char* path, GeneTable gs, uint32_t n, AssocMatrix MI);

// Writes the header line and the table lines of every gene linked to at least
// one other gene, with NA for missing values; the file is handled as by
// write_pairs. Returns false when writing fails.
bool write_filtered(const char* path, GeneTable gs, uint32_t n, AssocMatrix MI);
// The same for the genes flagged in `linked` (one flag per gene).
bool write_filtered_genes(const char* path, GeneTable gs, uint32_t n, const std::vector<uint8_t>& linked);
// The same for a sparse table: its header, then each flagged gene's line with
// every value, 0 where none is listed.
bool write_filtered_sparse(const char* path, const SparseTable& table, const std::vector<uint8_t>& linked);
