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
    // pair_statistic of (first, i) without the whole joint table: only the
    // cells gene i's exceptions reach, and the first gene's rows of gene
    // i's main bin. x_log2_x is the significance tables' one.
    int64_t statistic(uint32_t i, const int64_t* x_log2_x);
    // The same, and table_log2_probability_unchecked of the whole table in
    // *log2_p_table (log2_factorial is the significance tables' one).
    int64_t statistic(uint32_t i, const int64_t* x_log2_x, const int64_t* log2_factorial, int64_t* log2_p_table);
    // Gene g's bin counts.
    const uint32_t* gene_counts(uint32_t g) const { return table_.counts.data() + size_t{g} * kMaxBins; }

private:
    template <bool kWithProbability>
    int64_t sparse_sums(uint32_t i, const int64_t* x_log2_x, const int64_t* log2_factorial, int64_t* log2_p_table);
    // Per gene, the sum of `per_count` over its bin counts, kept for the
    // table it was made from.
    const int64_t* gene_sums(const int64_t* per_count, const int64_t*& made_from, std::vector<int64_t>& sums);

    const BinnedTable& table_;
    uint32_t first_ = 0;
    std::vector<uint8_t> bin_of_sample_;
    uint32_t joint_[kMaxBins * kMaxBins] = {};
    // For statistic(): cells and row sums outside the second gene's main
    // bin, zero between calls; the first gene's occupied bins.
    uint32_t sparse_joint_[kMaxBins * kMaxBins] = {};
    uint32_t elsewhere_[kMaxBins] = {};
    uint16_t touched_[kMaxBins * kMaxBins + 1] = {};  // one more: each sample writes before it counts
    uint8_t occupied_[kMaxBins] = {};
    uint32_t occupied_count_ = 0;
    // Each gene's own terms (sums over its bin counts), the same in all its pairs.
    const int64_t* x_log2_x_of_ = nullptr;
    const int64_t* log2_factorial_of_ = nullptr;
    std::vector<int64_t> column_x_log2_x_, column_log2_factorial_;
};
