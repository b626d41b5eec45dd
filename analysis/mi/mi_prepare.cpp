#include "mi_prepare.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "mi_pair_costs.h"
#include "parallel_ranges.h"

namespace {

// Entropy groups of link scoring: as many as pay for the per-row work of a
// group, each holding at least this many genes.
constexpr uint32_t kMostBands = 8;
constexpr uint32_t kLeastBandGenes = 256;
// Genes prepared at a time by one thread.
constexpr uint64_t kGeneSlice = 256;

// c log2 c in extended precision for the counts of a table of N samples:
// from a table made once, on one thread, when it takes no more logarithms
// than there are genes (the logarithm of a long double is slow, and each
// gene would take several), else computed each time on the gene's thread.
// Either way the same value.
class CountLogs {
public:
    CountLogs(uint32_t N, uint32_t genes)
    {
        if (N == 0) return;
        log2_N_ = std::log2(static_cast<long double>(N));
        if (uint64_t{N} + 1 > genes) return;
        table_.resize(uint64_t{N} + 1);
        for (uint32_t c = 0; c <= N; ++c) table_[c] = of(c);
    }
    long double operator()(uint32_t c) const { return table_.empty() ? of(c) : table_[c]; }
    long double log2_N() const { return log2_N_; }

private:
    static long double of(uint32_t c) { return c * std::log2(static_cast<long double>(c)); }

    long double log2_N_ = 0.0L;
    std::vector<long double> table_;
};

// An upper bound of the entropy, in bits, of a gene with these bin counts.
double entropy_bound(const uint32_t* counts, uint32_t N, const CountLogs& logs)
{
    long double sum = 0.0L;
    for (uint32_t bin = 0; bin < kBinCount; ++bin)
        if (counts[bin] > 1) sum += logs(counts[bin]);
    const long double H = logs.log2_N() - sum / N;
    return static_cast<double>(H > 0.0L ? H : 0.0L) * (1.0 + 1e-12) + 1e-15;
}

}  // namespace

bool mi_gene_by_bit_sets(uint32_t k, uint64_t exceptions, uint32_t words)
{
    if (words <= kMiAlwaysBitSetWords) return true;
    // A pair of two such genes: (k - 1)^2 intersections, or a walk of one
    // gene's exceptions.
    return uint64_t{k - 1} * (k - 1) * words <= exceptions * kMiWalkStepCost;
}

MiPreparedTable::MiPreparedTable(const BinnedTable& table, MiPrepareFor use, MiGeneForms forms, int32_t threads)
    : table_(table), n_(table.n), N_(table.N), words_((table.N + 63) / 64), exact_(table.n),
      rank_of_bin_(uint64_t{table.n} * kBinCount), dominant_rank_(table.n), exception_samples_(table.n),
      exception_ranks_(table.n), places_(table.n)
{
    for (uint32_t g = 0; g < n_; ++g) exception_samples_[g] = table.samples_of(g);
    j_log_j_.resize(uint64_t{N_} + 1);
    // In fixed point, so that the kernels add integers: exactly, in any order,
    // and without the latency of floating-point additions.
    for (uint32_t k = 0; k <= N_; ++k)
        j_log_j_[k] = k < 2 ? 0 : std::llround(std::ldexp(k * std::log2(static_cast<double>(k)), 32));

    // The ranks number each gene's occupied bins in ascending order. A gene
    // whose occupied bins are 0 to k - 1 has its bins for ranks; the others
    // take room of their own for them.
    std::vector<uint64_t> own_start(n_ + 1, 0);
    for (uint32_t g = 0; g < n_; ++g) {
        const uint32_t* counts = table.counts.data() + uint64_t{g} * kBinCount;
        uint32_t occupied_below = 0;
        while (occupied_below < kBinCount && counts[occupied_below] != 0) ++occupied_below;
        bool bins_are_ranks = true;
        for (uint32_t bin = occupied_below; bin < kBinCount; ++bin) bins_are_ranks = bins_are_ranks && counts[bin] == 0;
        own_start[g + 1] = own_start[g] + (bins_are_ranks ? 0 : table.starts[g + 1] - table.starts[g]);
        exception_ranks_[g] = bins_are_ranks ? table.bins.data() + table.starts[g] : nullptr;
    }
    own_ranks_.resize(own_start[n_]);
    for (uint32_t g = 0; g < n_; ++g)
        if (exception_ranks_[g] == nullptr) exception_ranks_[g] = own_ranks_.data() + own_start[g];

    // A gene's occupied bins and form (1 for bit sets) go to the grouping.
    std::vector<uint8_t> occupied(n_), by_bit_sets(n_);
    std::vector<double> entropy(use == MiPrepareFor::Links ? n_ : 0);
    const CountLogs logs(use == MiPrepareFor::Links ? N_ : 0, n_);
    for_each_slice(threads, n_, kGeneSlice, [&](uint64_t first, uint64_t last) {
        for (uint64_t g = first; g < last; ++g) {
            const uint32_t* counts = table.counts.data() + g * kBinCount;
            MiGeneExact& exact = exact_[g];
            exact = MiGeneExact{};
            exact.hist._calc = 1;
            exact.hist._gene = nullptr;
            uint8_t* rank_of_bin = rank_of_bin_.data() + g * kBinCount;
            std::fill(rank_of_bin, rank_of_bin + kBinCount, uint8_t{0});
            uint32_t k = 0;
            for (uint32_t bin = 0; bin < kBinCount; ++bin) {
                exact.hist._hist[bin] = counts[bin];
                if (counts[bin] == 0) continue;
                rank_of_bin[bin] = static_cast<uint8_t>(k);
                exact.bin[k++] = static_cast<uint8_t>(bin);
            }
            dominant_rank_[g] = rank_of_bin[table.dominant[g]];
            if (own_start[g + 1] > own_start[g]) {
                uint8_t* ranks = own_ranks_.data() + own_start[g];
                for (uint64_t e = table.starts[g]; e < table.starts[g + 1]; ++e)
                    *ranks++ = rank_of_bin[table.bins[e]];
            }
            occupied[g] = static_cast<uint8_t>(k);
            by_bit_sets[g] = forms == MiGeneForms::Cheapest &&
                             mi_gene_by_bit_sets(k, table.starts[g + 1] - table.starts[g], words_);
            if (!entropy.empty()) entropy[g] = entropy_bound(counts, N_, logs);
        }
    });
    std::vector<std::vector<uint32_t>> genes_with_k(kBinCount + 1), sparse_genes_with_k(kBinCount + 1);
    for (uint32_t g = 0; g < n_; ++g) (by_bit_sets[g] != 0 ? genes_with_k : sparse_genes_with_k)[occupied[g]].push_back(g);

    // One group per count of occupied bins that occurs, split by entropy for
    // link scoring.
    for (uint32_t k = 1; k <= kBinCount; ++k) {
        if (!genes_with_k[k].empty()) split_by_entropy(genes_with_k[k], k, false, entropy);
        if (!sparse_genes_with_k[k].empty()) split_by_entropy(sparse_genes_with_k[k], k, true, entropy);
    }
    for (uint32_t group = 0; group < stores_.size(); ++group) {
        GroupStore& store = stores_[group];
        for (uint32_t p = 0; p < store.index.size(); ++p) places_[store.index[p]] = MiPlace{group, p};
        make_room(store);
    }
    fill_groups(threads);
    for (GroupStore& store : stores_)
        groups_.push_back(MiGroup{store.k, static_cast<uint32_t>(store.index.size()), store.sparse,
                                  store.index.data(), store.sparse ? nullptr : store.bits.data(),
                                  store.exception_bits.empty() ? nullptr : store.exception_bits.data(),
                                  store.prefix.empty() ? nullptr : store.prefix.data(),
                                  store.counts.data(), store.entropy_sums.data(),
                                  store.lane_bits.empty() ? nullptr : store.lane_bits.data(),
                                  store.lane_counts.empty() ? nullptr : store.lane_counts.data(),
                                  store.most_entropy});
}

void MiPreparedTable::split_by_entropy(std::vector<uint32_t>& genes, uint32_t k, bool sparse,
                                       const std::vector<double>& entropy)
{
    const uint32_t size = static_cast<uint32_t>(genes.size());
    const uint32_t bands = entropy.empty() ? 1 : std::clamp(size / kLeastBandGenes, 1u, kMostBands);
    if (bands > 1)
        std::stable_sort(genes.begin(), genes.end(), [&](uint32_t a, uint32_t b) { return entropy[a] < entropy[b]; });
    for (uint32_t band = 0; band < bands; ++band) {
        stores_.emplace_back();
        GroupStore& store = stores_.back();
        store.k = k;
        store.sparse = sparse;
        store.index.assign(genes.begin() + uint64_t{size} * band / bands, genes.begin() + uint64_t{size} * (band + 1) / bands);
        std::sort(store.index.begin(), store.index.end());
        store.most_entropy = INFINITY;
        if (!entropy.empty()) {
            store.most_entropy = 0.0;
            for (const uint32_t g : store.index) store.most_entropy = std::max(store.most_entropy, entropy[g]);
        }
    }
}

void MiPreparedTable::make_room(GroupStore& store) const
{
    const uint32_t k = store.k;
    const uint64_t size = store.index.size();
    if (!store.sparse) store.bits.resize(size * (k - 1) * words_);
    if (store.sparse || words_ > kMiAlwaysBitSetWords) {
        store.exception_bits.resize(size * words_);
        store.prefix.resize(size * words_);
    }
    store.counts.resize(size * k);
    store.entropy_sums.resize(size);
    if (words_ > 2 || store.sparse || size == 0) return;
    const uint64_t padded = (size + 3) / 4 * 4;
    store.lane_bits.resize(padded * (k - 1) * words_);
    store.lane_counts.resize(padded * k);
    // The lanes past the last gene stay empty; the fill writes the others.
    const uint64_t last_block = padded / 4 - 1;
    std::fill(store.lane_bits.begin() + static_cast<int64_t>(last_block * (k - 1) * words_ * 4), store.lane_bits.end(),
              uint64_t{0});
    std::fill(store.lane_counts.begin() + static_cast<int64_t>(last_block * k * 4), store.lane_counts.end(),
              uint64_t{0});
}

void MiPreparedTable::fill_groups(int32_t threads)
{
    // Every group's genes in slices, all on one set of threads: a table
    // has up to a hundred groups, most of them small.
    struct Slice {
        uint32_t group;
        uint64_t first, last;
    };
    std::vector<Slice> slices;
    for (uint32_t group = 0; group < stores_.size(); ++group)
        for (uint64_t first = 0; first < stores_[group].index.size(); first += kGeneSlice)
            slices.push_back(Slice{group, first, std::min<uint64_t>(first + kGeneSlice, stores_[group].index.size())});
    for_each_slice(threads, slices.size(), 1, [&](uint64_t s, uint64_t) {
        GroupStore& store = stores_[slices[s].group];
        fill_genes(store, slices[s].first, slices[s].last);
        if (store.lane_bits.empty()) return;
        // The four-lane copies: slices start at multiples of 4, so each
        // block of four genes is written by one slice.
        const uint32_t k = store.k;
        for (uint64_t p = slices[s].first; p < slices[s].last; ++p) {
            const uint64_t block = p / 4, lane = p % 4;
            for (uint32_t rank = 0; rank + 1 < k; ++rank)
                for (uint32_t w = 0; w < words_; ++w)
                    store.lane_bits[((block * (k - 1) + rank) * words_ + w) * 4 + lane] =
                        store.bits[(p * (k - 1) + rank) * words_ + w];
            for (uint32_t rank = 0; rank < k; ++rank)
                store.lane_counts[(block * k + rank) * 4 + lane] = store.counts[p * k + rank];
        }
    });
}

void MiPreparedTable::fill_genes(GroupStore& store, uint64_t first, uint64_t last)
{
    const uint32_t k = store.k;
    const bool indexed = store.sparse || words_ > kMiAlwaysBitSetWords;
    for (uint64_t p = first; p < last; ++p) {
        const uint32_t g = store.index[p];
        const MiGeneExact& exact = exact_[g];
        int64_t entropy_sum = 0;
        for (uint32_t rank = 0; rank < k; ++rank) {
            const uint32_t count = exact.hist._hist[exact.bin[rank]];
            store.counts[p * k + rank] = count;
            entropy_sum += j_log_j_[count];
        }
        store.entropy_sums[p] = entropy_sum;
        if (indexed) {
            uint64_t* bits = store.exception_bits.data() + p * words_;
            std::fill(bits, bits + words_, uint64_t{0});
            const uint32_t* samples = exception_samples_[g];
            for (uint64_t e = 0; e < table_.starts[g + 1] - table_.starts[g]; ++e)
                bits[samples[e] / 64] |= uint64_t{1} << (samples[e] % 64);
            uint32_t* prefix = store.prefix.data() + p * words_;
            uint32_t before = 0;
            for (uint32_t w = 0; w < words_; ++w) {
                prefix[w] = before;
                before += static_cast<uint32_t>(std::popcount(bits[w]));
            }
        }
        if (store.sparse) continue;
        // The bit sets from the exceptions: every sample is in the dominant
        // rank but those listed.
        uint64_t* bits = store.bits.data() + p * (k - 1) * words_;
        std::fill(bits, bits + uint64_t{k - 1} * words_, uint64_t{0});
        const uint32_t dominant = dominant_rank_[g];
        if (dominant + 1 < k) {
            uint64_t* set = bits + uint64_t{dominant} * words_;
            std::fill(set, set + words_, ~uint64_t{0});
            if (N_ % 64 != 0) set[words_ - 1] = (uint64_t{1} << (N_ % 64)) - 1;
        }
        const uint8_t* const ranks = exception_ranks_[g];
        const uint32_t* const samples = exception_samples_[g];
        for (uint64_t e = 0; e < table_.starts[g + 1] - table_.starts[g]; ++e) {
            const uint32_t sample = samples[e], rank = ranks[e];
            const uint64_t bit = uint64_t{1} << (sample % 64);
            if (dominant + 1 < k) bits[uint64_t{dominant} * words_ + sample / 64] &= ~bit;
            if (rank + 1 < k) bits[uint64_t{rank} * words_ + sample / 64] |= bit;
        }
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
    run.n_log_n = static_cast<double>(N_) * std::log2(static_cast<double>(N_));
    run.group_count = static_cast<uint32_t>(groups_.size());
    run.groups = groups_.data();
    run.places = places_.data();
    run.exact = exact_.data();
    run.exception_starts = table_.starts.data();
    run.exception_samples = exception_samples_.data();
    run.exception_ranks = exception_ranks_.data();
    run.dominant_rank = dominant_rank_.data();
    run.j_log_j = j_log_j_.data();
    return run;
}

uint64_t MiPreparedTable::expected_bytes(const BinnedTable& table)
{
    const uint64_t n = table.n, N = table.N, words = (N + 63) / 64;
    uint64_t total = n * (sizeof(MiGeneExact) + sizeof(MiPlace) + kBinCount + 1 + 4 + 8) + (N + 1) * 8 +
                     table.bins.size();
    for (uint64_t g = 0; g < n; ++g) {
        uint32_t k = 0;
        for (uint32_t bin = 0; bin < kBinCount; ++bin) k += table.counts[g * kBinCount + bin] != 0;
        total += k * 4;
        const bool by_bit_sets = mi_gene_by_bit_sets(k, table.starts[g + 1] - table.starts[g], static_cast<uint32_t>(words));
        if (!by_bit_sets || words > kMiAlwaysBitSetWords) total += words * (8 + 4);  // the exceptions' index
        if (!by_bit_sets) continue;
        total += (k - 1) * words * 8;
        if (words <= 2) total += (k - 1) * words * 8 + k * 8;  // the lane copies
    }
    return total;
}
