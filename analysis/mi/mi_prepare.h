// Turns a binned table into the form the pair kernels read.
#pragma once

#include <cstdint>
#include <vector>

#include "binned_table.h"
#include "mi_engine_data.h"

// Link scoring splits each group by entropy, so that the genes which cannot
// link with a row can be passed over together.
enum class MiPrepareFor { Matrix, Links };

// How genes are held: each the cheaper way; all by bit sets (the engine as
// it was before it knew sparse genes, kept for comparison); or all by their
// exceptions (for the tests).
enum class MiGeneForms { Cheapest, BitSetsOnly, ExceptionsOnly };

// Whether a gene of k occupied bins, with `exceptions` samples outside its
// dominant bin, is held by bit sets of `words` words: when its pairs cost less
// that way than by walking its exceptions.
bool mi_gene_by_bit_sets(uint32_t k, uint64_t exceptions, uint32_t words);

// Sets how genes are held from now on (for tests and benchmarks).
void mi_force_gene_forms(MiGeneForms forms);

class MiPreparedTable {
public:
    // Requires 0 < N < 2^24. The table must outlive the prepared form, which
    // reads its exceptions where they are.
    MiPreparedTable(const BinnedTable& table, MiPrepareFor use);

    // The run constants and the prepared arrays (the threshold and the link
    // rule are left for the caller to fill in).
    MiRun run() const;

    // Bytes that the prepared form of a table takes.
    static uint64_t expected_bytes(const BinnedTable& table);

private:
    struct GroupStore {
        uint32_t k;
        bool sparse;
        std::vector<uint32_t> index;
        std::vector<uint64_t> bits;
        std::vector<uint32_t> prefix;
        std::vector<uint32_t> counts;
        std::vector<int64_t> entropy_sums;
        std::vector<uint64_t> lane_bits;
        std::vector<uint64_t> lane_counts;
        double most_entropy = 0.0;
    };

    void fill_group(GroupStore& store);
    void split_by_entropy(std::vector<uint32_t>& genes, uint32_t k, bool sparse, const std::vector<double>& entropy);

    const BinnedTable& table_;
    uint32_t n_, N_, words_;
    std::vector<MiGeneExact> exact_;
    std::vector<uint8_t> rank_of_bin_;
    std::vector<uint8_t> dominant_rank_;
    std::vector<uint8_t> exception_ranks_;
    std::vector<int64_t> j_log_j_;
    std::vector<MiPlace> places_;
    std::vector<GroupStore> stores_;
    std::vector<MiGroup> groups_;
};
