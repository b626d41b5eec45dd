// Sparse expression tables, held by their listed entries, and the reader of
// the 10x Matrix Market layout that single-cell pipelines write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A genes x samples table of which only the listed entries are held; every
// other value is 0. The entries are kept gene by gene, each gene's in
// ascending column order, with no column listed twice.
struct SparseTable {
    std::vector<std::string> _ids;      // per gene: its identifier
    std::vector<std::string> _names;    // per gene: its name
    std::vector<std::string> _samples;  // per sample column: its name
    std::vector<uint64_t> _starts;      // gene g's entries are [_starts[g], _starts[g + 1]); genes + 1 entries
    std::vector<uint32_t> _columns;     // per entry: its sample column
    std::vector<float> _values;         // per entry: its value, as the nearest float
};

// Number of genes and of sample columns of a table.
inline uint32_t sparse_gene_count(const SparseTable& table) { return static_cast<uint32_t>(table._ids.size()); }
inline uint32_t sparse_sample_count(const SparseTable& table) { return static_cast<uint32_t>(table._samples.size()); }

// True when path names a directory that holds matrix.mtx or matrix.mtx.gz.
bool is_10x_directory(const char* path);

// Reads the 10x layout in the directory path: matrix.mtx, features.tsv (or
// genes.tsv) and barcodes.tsv, each possibly gzip-compressed as NAME.gz. The
// matrix holds genes as rows and samples as columns. On success fills *table
// and returns true; otherwise returns false, leaves *table empty and puts the
// reason, one line without a line end, in *failure.
//
// Files: where both NAME and NAME.gz exist the plain NAME is read, and
// features.tsv (or its .gz) before genes.tsv; gzip data are known by their
// first bytes, whatever the name. Lines end at LF, a CR before it dropped.
// The features and barcodes: one line per gene (ID, then Name, the ID where
// the Name field is missing or empty; further fields ignored) and per sample
// (its first field); blank lines at the end are passed over.
// The matrix: "%%MatrixMarket matrix coordinate integer|real general"
// (keywords in any case), comment lines starting with %, the size line "rows
// columns entries", then one line "row column value" per entry, 1-based,
// fields apart by spaces or tabs, blank lines passed over, in any order. A
// value is read as the table reader reads a value field,
// static_cast<float>(atof(text)); listed zeros are kept as entries.
// Malformed, and so not loaded: a missing or unreadable file; an empty
// features or barcodes file, or a blank line inside one; a header other than
// the one above (array, pattern, complex, symmetric, ...); a missing size
// line or one that is not three whole numbers; rows or columns other than the
// genes or the barcodes listed; a line that is not three fields of two whole
// numbers and a value; an index out of range; a value that is not wholly a
// decimal number (nan, inf, NA, 0x10, 1.5x); a row and column listed twice;
// more or fewer entry lines than the size line says; truncated or corrupt
// gzip data; a matrix file that changed between the two passes.
// Memory: 8 bytes per entry and 8 per gene beyond the names; the matrix file
// is read twice (once to check it and count each gene's entries, once to
// place them), never held.
bool read_10x_directory(const char* path, SparseTable* table, std::string* failure);
