// Turns a binned table into the form the pair kernels read.
#pragma once

#include <cstdint>
#include <vector>

#include "binned_table.h"
#include "mi_engine_data.h"

// Link scoring splits each group by entropy, so that the genes which cannot
// link with a row can be passed over together.
enum class MiPrepareFor { Matrix, Links };

class MiPreparedTable {
public:
    // Requires 0 < N < 2^24.
    MiPreparedTable(const BinnedTable& table, MiPrepareFor use);

    // The run constants and the prepared arrays (the threshold and the link
    // rule are left for the caller to fill in).
    MiRun run() const;

    // Bytes that the prepared form of a table takes.
    static uint64_t expected_bytes(const BinnedTable& table);

private:
    struct GroupStore {
        uint32_t k;
        std::vector<uint32_t> index;
        std::vector<uint64_t> bits;
        std::vector<uint32_t> counts;
        std::vector<int64_t> entropy_sums;
        std::vector<uint64_t> lane_bits;
        std::vector<uint64_t> lane_counts;
        double most_entropy = 0.0;
    };

    void fill_group(GroupStore& store);
    void split_by_entropy(std::vector<uint32_t>& genes, uint32_t k, const std::vector<double>& entropy);

    uint32_t n_, N_, words_;
    std::vector<MiGeneExact> exact_;
    std::vector<uint8_t> ranks_;
    std::vector<int64_t> j_log_j_;
    std::vector<MiPlace> places_;
    std::vector<GroupStore> stores_;
    std::vector<MiGroup> groups_;
};
