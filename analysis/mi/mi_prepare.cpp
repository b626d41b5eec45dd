#include "mi_prepare.h"

#include <cmath>

MiPreparedTable::MiPreparedTable(GeneTable gs, uint32_t n)
    : n_(n), N_(gs[0]._ncols), words_((gs[0]._ncols + 63) / 64), exact_(n), ranks_(uint64_t{n} * N_), places_(n)
{
    j_log_j_.resize(uint64_t{N_} + 1);
    // In fixed point, so that the kernels add integers: exactly, in any order,
    // and without the latency of floating-point additions.
    for (uint32_t k = 0; k <= N_; ++k)
        j_log_j_[k] = k < 2 ? 0 : std::llround(std::ldexp(k * std::log2(static_cast<double>(k)), 32));

    // Bin every value once; the ranks number each gene's occupied bins.
    std::vector<uint32_t> genes_with_k(kBinCount + 1, 0);
    for (uint32_t g = 0; g < n; ++g) {
        const float* values = gs[g]._values;
        MiGeneExact& exact = exact_[g];
        exact.hist._calc = 1;
        exact.hist._gene = &gs[g];
        uint8_t* ranks = ranks_.data() + uint64_t{g} * N_;
        for (uint32_t s = 0; s < N_; ++s) {
            ranks[s] = static_cast<uint8_t>(value_bin(values[s]));
            ++exact.hist._hist[ranks[s]];
        }
        uint8_t rank_of_bin[kBinCount] = {};
        uint32_t k = 0;
        for (uint32_t bin = 0; bin < kBinCount; ++bin) {
            if (exact.hist._hist[bin] == 0) continue;
            rank_of_bin[bin] = static_cast<uint8_t>(k);
            exact.bin[k++] = static_cast<uint8_t>(bin);
        }
        for (uint32_t s = 0; s < N_; ++s) ranks[s] = rank_of_bin[ranks[s]];
        places_[g].position = genes_with_k[k]++;
        places_[g].group = k;  // a count of bins until the groups are numbered
    }

    // One group per count of occupied bins that occurs.
    std::vector<uint32_t> group_of_k(kBinCount + 1, 0);
    for (uint32_t k = 1; k <= kBinCount; ++k) {
        if (genes_with_k[k] == 0) continue;
        group_of_k[k] = static_cast<uint32_t>(stores_.size());
        stores_.emplace_back();
        stores_.back().k = k;
        stores_.back().index.reserve(genes_with_k[k]);
    }
    for (uint32_t g = 0; g < n; ++g) {
        const uint32_t k = places_[g].group;
        places_[g].group = group_of_k[k];
        stores_[group_of_k[k]].index.push_back(g);
    }
    for (GroupStore& store : stores_) {
        fill_group(store);
        groups_.push_back(MiGroup{store.k, static_cast<uint32_t>(store.index.size()), store.index.data(),
                                  store.bits.data(), store.counts.data(), store.entropy_sums.data(),
                                  store.lane_bits.empty() ? nullptr : store.lane_bits.data(),
                                  store.lane_counts.empty() ? nullptr : store.lane_counts.data()});
    }
}

void MiPreparedTable::fill_group(GroupStore& store)
{
    const uint32_t k = store.k;
    const uint64_t size = store.index.size();
    store.bits.assign(size * (k - 1) * words_, 0);
    store.counts.resize(size * k);
    store.entropy_sums.resize(size);
    for (uint64_t p = 0; p < size; ++p) {
        const uint32_t g = store.index[p];
        const MiGeneExact& exact = exact_[g];
        int64_t entropy_sum = 0;
        for (uint32_t rank = 0; rank < k; ++rank) {
            const uint32_t count = exact.hist._hist[exact.bin[rank]];
            store.counts[p * k + rank] = count;
            entropy_sum += j_log_j_[count];
        }
        store.entropy_sums[p] = entropy_sum;
        uint64_t* bits = store.bits.data() + p * (k - 1) * words_;
        const uint8_t* ranks = ranks_.data() + uint64_t{g} * N_;
        for (uint32_t s = 0; s < N_; ++s)
            if (ranks[s] + 1u < k) bits[uint64_t{ranks[s]} * words_ + s / 64] |= uint64_t{1} << (s % 64);
    }
    if (words_ > 2) return;
    const uint64_t padded = (size + 3) / 4 * 4;
    store.lane_bits.assign(padded * (k - 1) * words_, 0);
    store.lane_counts.assign(padded * k, 0);
    for (uint64_t p = 0; p < size; ++p) {
        const uint64_t block = p / 4, lane = p % 4;
        for (uint32_t rank = 0; rank + 1 < k; ++rank)
            for (uint32_t w = 0; w < words_; ++w)
                store.lane_bits[((block * (k - 1) + rank) * words_ + w) * 4 + lane] =
                    store.bits[(p * (k - 1) + rank) * words_ + w];
        for (uint32_t rank = 0; rank < k; ++rank)
            store.lane_counts[(block * k + rank) * 4 + lane] = store.counts[p * k + rank];
    }
}

MiRun MiPreparedTable::run() const
{
    MiRun run{};
    run.n = n_;
    run.N = N_;
    run.words = words_;
    run.scale = static_cast<float>(1.0L / N_);
    run.offset = static_cast<float>(std::log2(static_cast<double>(N_)));
    // The logarithms here and in the reference are each within a few units in
    // the last place; over a pair's terms, which weigh N samples in all, that
    // stays far below this.
    run.term_slack = N_ * 1e-12;
    run.group_count = static_cast<uint32_t>(groups_.size());
    run.groups = groups_.data();
    run.places = places_.data();
    run.exact = exact_.data();
    run.ranks = ranks_.data();
    run.j_log_j = j_log_j_.data();
    return run;
}
