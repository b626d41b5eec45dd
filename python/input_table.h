// A table in one of the tool's two forms, as the module reads it from a file
// or builds it from arrays: gene records (a table file, a dense array) or a
// sparse table (a 10x directory, a SciPy sparse matrix).
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "array_values.h"
#include "binned.h"
#include "p_libdata.h"
#include "p_libsparse.h"
#include "result_file.h"

namespace py = pybind11;

class InputTable {
public:
    // Reads a table file (tab-separated, plain or gzip) or a 10x directory.
    // Raises OSError (FileNotFoundError, PermissionError, ...) for a file that
    // cannot be read or that changes while it is read, ValueError naming the
    // reason for one that holds no table; the notes of a good load of a table
    // file come as a UserWarning.
    static InputTable read(py::handle path);
    // A dense array-like or a SciPy sparse matrix, genes x samples, with the
    // texts of its genes and samples.
    static InputTable of_values(py::handle values, TableTexts texts);

    uint32_t gene_count() const;
    uint32_t sample_count() const;
    // The records, or null for a sparse table.
    GeneTable genes() const { return genes_; }
    // The sparse table, or null.
    SparseTable* sparse() const { return sparse_.get(); }
    const char* id(uint32_t g) const { return sparse_ ? sparse_->_ids[g].c_str() : genes_[g]._id; }

    // The binned form, as the tool bins this table.
    Binned binned() const;
    // Writes the filtered table of the genes flagged in `linked` into the
    // opened file and finishes it; false when writing failed.
    bool write_filtered(ResultFile& file, const std::vector<uint8_t>& linked) const;

private:
    std::unique_ptr<GeneRecord, void (*)(GeneTable)> read_{nullptr, free_table};
    std::unique_ptr<ArrayTable> array_;
    std::unique_ptr<SparseTable> sparse_;
    GeneTable genes_ = nullptr;
};

// Adds Table and read_table to the module.
void bind_read_table(py::module_& m);
