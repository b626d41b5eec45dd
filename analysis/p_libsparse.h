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
bool read_10x_directory(const char* path, SparseTable* table, std::string* failure);
