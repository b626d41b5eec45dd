#include "null_score_sample.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "parallel_ranges.h"
#include "score_sample.h"
#include "splitmix.h"

namespace {

// The first `count` places of a Fisher-Yates shuffle, with `slots` the
// identity on entry and again on return (undone swap by swap, so that a gene
// with few exceptions costs few steps however many samples there are).
void draw_places(uint64_t seed, uint32_t gene, uint32_t count, std::vector<uint32_t>& slots,
                 std::vector<uint32_t>& swapped_with, uint32_t* places)
{
    uint64_t state = seed ^ (0xD1B54A32D192ED03ull * (uint64_t{gene} + 1));
    splitmix64(state);
    const uint32_t samples = static_cast<uint32_t>(slots.size());
    swapped_with.resize(count);
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t r = e + splitmix_below(state, samples - e);
        std::swap(slots[e], slots[r]);
        swapped_with[e] = r;
        places[e] = slots[e];
    }
    for (uint32_t e = count; e-- > 0;) std::swap(slots[e], slots[swapped_with[e]]);
}

}  // namespace

std::vector<uint32_t> shuffled_places(uint64_t seed, uint32_t gene, uint32_t samples, uint32_t count)
{
    std::vector<uint32_t> slots(samples), swapped_with, places(count);
    std::iota(slots.begin(), slots.end(), 0u);
    draw_places(seed, gene, count, slots, swapped_with, places.data());
    return places;
}

void shuffle_binned_table(const BinnedTable& binned, uint64_t seed, int32_t threads, BinnedTable& shuffled)
{
    shuffled.n = binned.n;
    shuffled.N = binned.N;
    shuffled.counts = binned.counts;
    shuffled.dominant = binned.dominant;
    shuffled.starts = binned.starts;
    shuffled.samples.resize(binned.starts[binned.n]);
    shuffled.bins.resize(binned.bins.size());
    constexpr uint64_t kSliceGenes = 256;
    for_each_slice(threads, binned.n, kSliceGenes, [&](uint64_t first, uint64_t last) {
        std::vector<uint32_t> slots(binned.N), swapped_with, places;
        std::iota(slots.begin(), slots.end(), 0u);
        std::vector<std::pair<uint32_t, uint8_t>> moved;
        for (uint64_t g = first; g < last; ++g) {
            const uint64_t from = binned.starts[g];
            const uint32_t count = static_cast<uint32_t>(binned.starts[g + 1] - from);
            places.resize(count);
            draw_places(seed, static_cast<uint32_t>(g), count, slots, swapped_with, places.data());
            moved.resize(count);
            for (uint32_t e = 0; e < count; ++e) moved[e] = {places[e], binned.bins[from + e]};
            std::sort(moved.begin(), moved.end());
            for (uint32_t e = 0; e < count; ++e) {
                shuffled.samples[from + e] = moved[e].first;
                shuffled.bins[from + e] = moved[e].second;
            }
        }
    });
}

bool null_score_counts(const BinnedTable& binned, const std::vector<NetworkGene>& genes, uint64_t budget,
                       int32_t threads, uint32_t shuffles, uint64_t seed, std::vector<double>& expected)
{
    expected.assign(101, 0.0);
    for (uint32_t copy = 0; copy < shuffles; ++copy) {
        ScoreSample sample;
        {
            BinnedTable shuffled;
            shuffle_binned_table(binned, seed + copy, threads, shuffled);
            if (!sample_scores(shuffled, genes, budget, threads, sample)) return false;
        }
        for (int s = 0; s <= 100; ++s) expected[s] += double(sample._counts[s]);
    }
    if (shuffles > 0)
        for (double& e : expected) e /= shuffles;
    return true;
}
