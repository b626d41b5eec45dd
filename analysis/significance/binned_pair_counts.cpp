#include "binned_pair_counts.h"

#include <algorithm>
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
    const uint32_t* samples = table_.samples_of(j);
    const uint8_t* bins = table_.bins.data() + table_.starts[j];
    for (uint64_t e = 0; e < table_.starts[j + 1] - table_.starts[j]; ++e) bin_of_sample_[samples[e]] = bins[e];
    occupied_count_ = 0;
    const uint32_t* rows = gene_counts(j);
    for (uint32_t r = 0; r < kMaxBins; ++r)
        if (rows[r] > 0) occupied_[occupied_count_++] = static_cast<uint8_t>(r);
}

const int64_t* BinnedPairCounter::gene_sums(const int64_t* per_count, const int64_t*& made_from,
                                            std::vector<int64_t>& sums)
{
    if (made_from != per_count) {
        sums.assign(table_.n, 0);
        for (uint32_t g = 0; g < table_.n; ++g)
            for (uint32_t c = 0; c < kMaxBins; ++c) sums[g] += per_count[gene_counts(g)[c]];
        made_from = per_count;
    }
    return sums.data();
}

template <bool kWithProbability>
int64_t BinnedPairCounter::sparse_sums(uint32_t i, const int64_t* x_log2_x, const int64_t* log2_factorial,
                                       int64_t* log2_p_table)
{
    const uint8_t* bin_of = bin_of_sample_.data();
    uint32_t touched = 0;
    const uint32_t* samples = table_.samples_of(i);
    const uint8_t* bins = table_.bins.data() + table_.starts[i];
    for (uint64_t e = 0; e < table_.starts[i + 1] - table_.starts[i]; ++e) {
        const uint32_t row = bin_of[samples[e]];
        const uint32_t cell = row * kMaxBins + bins[e];
        // Without a branch: whether a cell is new is a coin toss on dense
        // genes, and a mispredicted branch costs more than the store.
        touched_[touched] = static_cast<uint16_t>(cell);
        touched += sparse_joint_[cell]++ == 0;
        ++elsewhere_[row];
    }
    // The same sums as over the whole table: empty cells add nothing, and
    // each gene's own terms come from its sums.
    const uint32_t* rows = gene_counts(first_);
    const int64_t* gene_x_log2_x = gene_sums(x_log2_x, x_log2_x_of_, column_x_log2_x_);
    int64_t sum = x_log2_x[table_.N] - gene_x_log2_x[first_] - gene_x_log2_x[i], probability = 0;
    if constexpr (kWithProbability) {
        const int64_t* gene_log2_factorial = gene_sums(log2_factorial, log2_factorial_of_, column_log2_factorial_);
        probability = gene_log2_factorial[first_] + gene_log2_factorial[i];
    }
    for (uint32_t t = 0; t < touched; ++t) {
        const uint32_t count = sparse_joint_[touched_[t]];
        sum += x_log2_x[count];
        if constexpr (kWithProbability) probability -= log2_factorial[count];
        sparse_joint_[touched_[t]] = 0;
    }
    for (uint32_t o = 0; o < occupied_count_; ++o) {
        const uint32_t r = occupied_[o];
        sum += x_log2_x[rows[r] - elsewhere_[r]];
        if constexpr (kWithProbability) probability -= log2_factorial[rows[r] - elsewhere_[r]];
        elsewhere_[r] = 0;
    }
    if constexpr (kWithProbability) {
        // As table_log2_probability_unchecked rounds a whole 17 x 17 table.
        constexpr int64_t entries = int64_t{kMaxBins} * kMaxBins + 2 * kMaxBins + 1;
        *log2_p_table = std::min<int64_t>(probability - log2_factorial[table_.N] - entries, 0);
    }
    return sum;
}

int64_t BinnedPairCounter::statistic(uint32_t i, const int64_t* x_log2_x)
{
    return sparse_sums<false>(i, x_log2_x, nullptr, nullptr);
}

int64_t BinnedPairCounter::statistic(uint32_t i, const int64_t* x_log2_x, const int64_t* log2_factorial,
                                     int64_t* log2_p_table)
{
    return sparse_sums<true>(i, x_log2_x, log2_factorial, log2_p_table);
}

PairCounts BinnedPairCounter::count(uint32_t i)
{
    std::memset(joint_, 0, sizeof joint_);
    const uint8_t* bin_of = bin_of_sample_.data();
    const uint32_t* samples = table_.samples_of(i);
    const uint8_t* bins = table_.bins.data() + table_.starts[i];
    for (uint64_t e = 0; e < table_.starts[i + 1] - table_.starts[i]; ++e)
        ++joint_[bin_of[samples[e]] * kMaxBins + bins[e]];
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
