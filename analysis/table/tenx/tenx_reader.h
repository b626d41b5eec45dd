// The 10x directory reader with its failures told apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mtx_matrix.h"
#include "tolbrane.h"

// read_10x_directory, with the failure's status, file and line; notes (when
// not null) receives what a person should hear of a good load: names cut at
// a NUL byte, empty or repeated IDs and barcodes, values beyond the float
// range. The matrix's lines are parsed on `threads` threads; a matrix of up
// to kept_entries_most entries is read once (read_mtx_entries).
bool read_10x_files(const char* path, SparseTable* table, LoadFailure* failure,
                    std::vector<std::string>* notes = nullptr, int32_t threads = 1,
                    uint64_t kept_entries_most = kMtxKeptEntriesMost);
