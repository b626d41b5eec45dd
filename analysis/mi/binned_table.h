// The binned form of a table: every value reduced to its bin, and each gene
// held as its most frequent bin plus the samples that fall elsewhere. It is
// all the scoring needs, it takes memory in proportion to what is not in a
// gene's usual bin, and it travels as bytes to other processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "p_libadvdata.h"

class MiPreparedTable;

struct BinnedTable {
    uint32_t n = 0;                  // genes
    uint32_t N = 0;                  // samples
    std::vector<uint32_t> counts;    // kBinCount per gene: how many samples fall in each bin
    std::vector<uint8_t> dominant;   // per gene: its most frequent bin (the lowest of equals)
    std::vector<uint64_t> starts;    // n + 1: gene g's exceptions are [starts[g], starts[g + 1])
    std::vector<uint32_t> samples;   // per exception: a sample not in the dominant bin, ascending per gene
    std::vector<uint8_t> bins;       // per exception: that sample's bin

    BinnedTable();
    ~BinnedTable();
    BinnedTable(const BinnedTable&) = delete;
    BinnedTable& operator=(const BinnedTable&) = delete;

    // The engine's form for link scoring, made on first use and kept.
    const MiPreparedTable& prepared_for_links() const;

private:
    mutable std::once_flag prepared_once_;
    mutable std::unique_ptr<MiPreparedTable> prepared_;
};

// Adds genes one at a time, each from its bins in sample order.
// The exceptions of a gene with these counts of its N samples per bin: the
// samples outside its most frequent bin.
uint32_t exceptions_of_counts(const uint32_t* gene_counts, uint32_t N);

class BinnedTableBuilder {
public:
    BinnedTableBuilder(BinnedTable& table, uint32_t genes, uint32_t samples);
    // Room for this many exceptions in all, counted beforehand, so that the
    // arrays are never copied to grow (a copy would hold twice their memory).
    void reserve_exceptions(uint64_t exceptions);
    // The next gene, from bin(s) for s < N; bins of value_bin().
    void add_gene(const uint8_t* bin_of_sample);
    // The next gene from its listed entries (ascending samples, each with its
    // bin); every other sample falls in `others`.
    void add_sparse_gene(const uint32_t* listed_samples, const uint8_t* listed_bins, uint64_t listed, uint8_t others);

private:
    void add_counted_gene(const uint32_t* gene_counts);
    BinnedTable& table_;
};
