// The joint counts of pairs of a binned table, one first gene at a time: the
// first gene is spread over its samples once, then each second gene costs
// only its samples outside its main bin.
#pragma once

#include <cstdint>
#include <vector>

#include "mi/binned_table.h"
#include "pair_counts.h"

class BinnedPairCounter {
public:
    explicit BinnedPairCounter(const BinnedTable& table);
    // Makes gene j the first gene of the pairs counted next.
    void set_first(uint32_t j);
    // The counts of (first, i), valid until the next call.
    PairCounts count(uint32_t i);
    // Gene g's bin counts.
    const uint32_t* gene_counts(uint32_t g) const { return table_.counts.data() + size_t{g} * kMaxBins; }

private:
    const BinnedTable& table_;
    uint32_t first_ = 0;
    std::vector<uint8_t> bin_of_sample_;
    uint32_t joint_[kMaxBins * kMaxBins] = {};
};
