#include "mi_prepare.h"

#include <algorithm>
#include <cmath>

namespace {

// Entropy groups of link scoring: as many as pay for the per-row work of a
// group, each holding at least this many genes.
constexpr uint32_t kMostBands = 8;
constexpr uint32_t kLeastBandGenes = 256;

// An upper bound of the entropy, in bits, of a gene with these bin counts.
double entropy_bound(const uint32_t* counts, uint32_t N)
{
    long double sum = 0.0L;
    for (uint32_t bin = 0; bin < kBinCount; ++bin)
        if (counts[bin] > 1) sum += counts[bin] * std::log2(static_cast<long double>(counts[bin]));
    const long double H = std::log2(static_cast<long double>(N)) - sum / N;
    return static_cast<double>(H > 0.0L ? H : 0.0L) * (1.0 + 1e-12) + 1e-15;
}

}  // namespace

MiPreparedTable::MiPreparedTable(const BinnedTable& table, MiPrepareFor use)
    : n_(table.n), N_(table.N), words_((table.N + 63) / 64), exact_(table.n), ranks_(uint64_t{table.n} * table.N),
      places_(table.n)
{
    j_log_j_.resize(uint64_t{N_} + 1);
    // In fixed point, so that the kernels add integers: exactly, in any order,
    // and without the latency of floating-point additions.
    for (uint32_t k = 0; k <= N_; ++k)
        j_log_j_[k] = k < 2 ? 0 : std::llround(std::ldexp(k * std::log2(static_cast<double>(k)), 32));

    // The ranks number each gene's occupied bins in ascending order.
    std::vector<std::vector<uint32_t>> genes_with_k(kBinCount + 1);
    std::vector<double> entropy(use == MiPrepareFor::Links ? n_ : 0);
    for (uint32_t g = 0; g < n_; ++g) {
        const uint32_t* counts = table.counts.data() + uint64_t{g} * kBinCount;
        MiGeneExact& exact = exact_[g];
        exact.hist._calc = 1;
        exact.hist._gene = nullptr;
        uint8_t rank_of_bin[kBinCount] = {};
        uint32_t k = 0;
        for (uint32_t bin = 0; bin < kBinCount; ++bin) {
            exact.hist._hist[bin] = counts[bin];
            if (counts[bin] == 0) continue;
            rank_of_bin[bin] = static_cast<uint8_t>(k);
            exact.bin[k++] = static_cast<uint8_t>(bin);
        }
        uint8_t* ranks = ranks_.data() + uint64_t{g} * N_;
        std::fill(ranks, ranks + N_, rank_of_bin[table.dominant[g]]);
        for (uint64_t e = table.starts[g]; e < table.starts[g + 1]; ++e)
            ranks[table.samples[e]] = rank_of_bin[table.bins[e]];
        genes_with_k[k].push_back(g);
        if (!entropy.empty()) entropy[g] = entropy_bound(counts, N_);
    }

    // One group per count of occupied bins that occurs, split by entropy for
    // link scoring.
    for (uint32_t k = 1; k <= kBinCount; ++k)
        if (!genes_with_k[k].empty()) split_by_entropy(genes_with_k[k], k, entropy);
    for (uint32_t group = 0; group < stores_.size(); ++group) {
        GroupStore& store = stores_[group];
        for (uint32_t p = 0; p < store.index.size(); ++p) places_[store.index[p]] = MiPlace{group, p};
        fill_group(store);
        groups_.push_back(MiGroup{store.k, static_cast<uint32_t>(store.index.size()), store.index.data(),
                                  store.bits.data(), store.counts.data(), store.entropy_sums.data(),
                                  store.lane_bits.empty() ? nullptr : store.lane_bits.data(),
                                  store.lane_counts.empty() ? nullptr : store.lane_counts.data(),
                                  store.most_entropy});
    }
}

void MiPreparedTable::split_by_entropy(std::vector<uint32_t>& genes, uint32_t k, const std::vector<double>& entropy)
{
    const uint32_t size = static_cast<uint32_t>(genes.size());
    const uint32_t bands = entropy.empty() ? 1 : std::clamp(size / kLeastBandGenes, 1u, kMostBands);
    if (bands > 1)
        std::stable_sort(genes.begin(), genes.end(), [&](uint32_t a, uint32_t b) { return entropy[a] < entropy[b]; });
    for (uint32_t band = 0; band < bands; ++band) {
        stores_.emplace_back();
        GroupStore& store = stores_.back();
        store.k = k;
        store.index.assign(genes.begin() + uint64_t{size} * band / bands, genes.begin() + uint64_t{size} * (band + 1) / bands);
        std::sort(store.index.begin(), store.index.end());
        store.most_entropy = INFINITY;
        if (!entropy.empty()) {
            store.most_entropy = 0.0;
            for (const uint32_t g : store.index) store.most_entropy = std::max(store.most_entropy, entropy[g]);
        }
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
    run.offset_error = std::fabs(static_cast<double>(run.offset) - std::log2(static_cast<double>(N_)));
    run.group_count = static_cast<uint32_t>(groups_.size());
    run.groups = groups_.data();
    run.places = places_.data();
    run.exact = exact_.data();
    run.ranks = ranks_.data();
    run.j_log_j = j_log_j_.data();
    return run;
}

uint64_t MiPreparedTable::expected_bytes(const BinnedTable& table)
{
    const uint64_t n = table.n, N = table.N, words = (N + 63) / 64;
    uint64_t total = n * (sizeof(MiGeneExact) + sizeof(MiPlace) + N + 4 + 8) + (N + 1) * 8;
    for (uint64_t g = 0; g < n; ++g) {
        uint64_t k = 0;
        for (uint32_t bin = 0; bin < kBinCount; ++bin) k += table.counts[g * kBinCount + bin] != 0;
        total += (k - 1) * words * 8 + k * 4;
        if (words <= 2) total += (k - 1) * words * 8 + k * 8;  // the lane copies
    }
    return total;
}
