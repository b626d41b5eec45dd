// The entries of a Matrix Market coordinate file, read in two passes into a
// sparse table's gene-by-gene arrays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "p_libsparse.h"
#include "tolbrane.h"

// What the matrix must match: its rows are the genes of one file, its
// columns the samples of another.
struct MtxShape {
    uint64_t genes;
    uint64_t samples;
    std::string features;  // the files, for the reasons
    std::string barcodes;
};

// Reads the matrix file into table->_starts, _columns and _values (the other
// fields are left alone). The first pass checks every line and counts each
// gene's entries, the second puts every entry at its final place; the file
// must be the same at both (device, inode, size and modification time), and
// between_passes, when given, is called between them. False with the reason,
// in *failure. Notes (when not null) receives a line on values beyond the
// float range, which read as infinity or 0 as the table reader reads them.
// With threads > 1 the lines are parsed on that many threads; the table and
// any reason are the same. A matrix of up to kept_entries_most entries read
// on several threads keeps them from the first pass (12 bytes each while the
// table is filled) and is not read a second time: between_passes is then
// called before they are placed, and the file's identity checked after.
inline constexpr uint64_t kMtxKeptEntriesMost = uint64_t{16} << 20;
bool read_mtx_entries(const std::string& path, const MtxShape& shape, SparseTable* table, LoadFailure* failure,
                      const std::function<void()>& between_passes = {}, std::vector<std::string>* notes = nullptr,
                      uint32_t threads = 1, uint64_t kept_entries_most = kMtxKeptEntriesMost);
