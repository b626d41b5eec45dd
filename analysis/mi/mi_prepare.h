// Bins every gene of a table once into the form the pair kernels read.
#pragma once

#include <cstdint>
#include <vector>

#include "mi_engine_data.h"

class MiPreparedTable {
public:
    // Requires every one of the n genes to hold N = gs[0]._ncols values, N > 0.
    MiPreparedTable(GeneTable gs, uint32_t n);

    // The run constants and the prepared arrays (the matrix and the threshold
    // are left for the caller to fill in).
    MiRun run() const;

private:
    struct GroupStore {
        uint32_t k;
        std::vector<uint32_t> index;
        std::vector<uint64_t> bits;
        std::vector<uint32_t> counts;
        std::vector<int64_t> entropy_sums;
        std::vector<uint64_t> lane_bits;
        std::vector<uint64_t> lane_counts;
    };

    void fill_group(GroupStore& store);

    uint32_t n_, N_, words_;
    std::vector<MiGeneExact> exact_;
    std::vector<uint8_t> ranks_;
    std::vector<int64_t> j_log_j_;
    std::vector<MiPlace> places_;
    std::vector<GroupStore> stores_;
    std::vector<MiGroup> groups_;
};
