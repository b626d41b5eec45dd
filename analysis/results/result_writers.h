// The two result files of a run, from a matrix or from one flag per gene.
#pragma once

#include <cstdint>
#include <vector>

#include "p_libdata.h"
#include "p_libsparse.h"

class ResultFile;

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
// Both, into a result file opened before (and finished here).
bool write_filtered_genes(ResultFile& file, GeneTable gs, uint32_t n, const std::vector<uint8_t>& linked,
                          int32_t threads = 1);
bool write_filtered_sparse(ResultFile& file, const SparseTable& table, const std::vector<uint8_t>& linked,
                           int32_t threads = 1);
