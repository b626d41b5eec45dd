#include "binned_pair_counts.h"

#include <cstring>

#include "always_assert.h"

BinnedPairCounter::BinnedPairCounter(const BinnedTable& table) : table_(table), bin_of_sample_(table.N)
{
    ALWAYS_ASSERT("binned_pair_counts", kBinCount == kMaxBins);
}

void BinnedPairCounter::set_first(uint32_t j)
{
    first_ = j;
    std::memset(bin_of_sample_.data(), table_.dominant[j], bin_of_sample_.size());
    for (uint64_t e = table_.starts[j]; e < table_.starts[j + 1]; ++e) bin_of_sample_[table_.samples[e]] = table_.bins[e];
}

PairCounts BinnedPairCounter::count(uint32_t i)
{
    std::memset(joint_, 0, sizeof joint_);
    const uint8_t* bin_of = bin_of_sample_.data();
    for (uint64_t e = table_.starts[i]; e < table_.starts[i + 1]; ++e)
        ++joint_[bin_of[table_.samples[e]] * kMaxBins + table_.bins[e]];
    // The second gene's main bin takes what its other bins leave of each row.
    const uint32_t* rows = gene_counts(first_);
    const uint32_t main_bin = table_.dominant[i];
    for (uint32_t r = 0; r < kMaxBins; ++r) {
        uint32_t* row = joint_ + r * kMaxBins;
        uint32_t elsewhere = 0;
        for (uint32_t c = 0; c < kMaxBins; ++c) elsewhere += row[c];
        row[main_bin] = rows[r] - elsewhere;
    }
    return {kMaxBins, kMaxBins, rows, gene_counts(i), joint_};
}
