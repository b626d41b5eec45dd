// A binned table owned by Python: all the scoring reads of a table, made
// once; it pickles to its bytes for other processes.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "p_liblinks.h"

class Binned {
public:
    explicit Binned(BinnedTable* table) : table_(table, free_binned_table)
    {
        if (table_ == nullptr)
            throw pybind11::value_error("values cannot be binned (no samples, genes of differing lengths, or 2^24 "
                                        "samples and more)");
    }
    const BinnedTable* get() const { return table_.get(); }
    uint32_t genes() const { return binned_gene_count(table_.get()); }
    uint32_t samples() const { return binned_sample_count(table_.get()); }

private:
    std::unique_ptr<BinnedTable, void (*)(BinnedTable*)> table_;
};
