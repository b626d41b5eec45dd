#include "score_sample.h"

#include <algorithm>
#include <cmath>

#include "p_liblinks.h"

namespace {

constexpr uint32_t kEntropyRows = 48;
constexpr double kEntropyTop = 4.1;  // log2(17) = 4.09 bits is the most 17 bins hold

uint32_t entropy_row(double entropy)
{
    if (!(entropy > 0)) return 0;
    return std::min<uint32_t>(kEntropyRows - 1, static_cast<uint32_t>(entropy / kEntropyTop * kEntropyRows));
}

// Counts the links of a block of rows as they come; a pair the scorer does
// not hand over has a zero cell.
struct BlockCounter {
    ScoreSample* sample;
    const std::vector<NetworkGene>* genes;
    std::vector<uint64_t>* handed;  // per first gene

    static bool add(void* context, const MiLink* links, size_t count)
    {
        auto* counter = static_cast<BlockCounter*>(context);
        ScoreSample& sample = *counter->sample;
        for (size_t k = 0; k < count; ++k) {
            const uint32_t score = static_cast<uint32_t>(std::clamp<int>(links[k]._score, 0, 100));
            ++sample._counts[score];
            ++sample._entropy_score_counts[entropy_row((*counter->genes)[links[k]._first]._entropy) * 101 + score];
            ++(*counter->handed)[links[k]._first];
        }
        return true;
    }
};

uint64_t scaled(uint64_t count, double factor) { return static_cast<uint64_t>(std::llround(double(count) * factor)); }

}  // namespace

bool sample_scores(const BinnedTable& binned, const std::vector<NetworkGene>& genes, uint64_t budget,
                   int32_t threads, ScoreSample& sample)
{
    const uint32_t n = binned.n;
    sample = ScoreSample{};
    for (uint32_t e = 0; e <= kEntropyRows; ++e) sample._entropy_edges.push_back(kEntropyTop * e / kEntropyRows);
    for (int s = 0; s <= 101; ++s) sample._score_edges.push_back(s - 0.5);
    sample._entropy_score_counts.assign(size_t{kEntropyRows} * 101, 0);
    const uint64_t total = mi_pair_count(n, 0, n);
    if (total == 0) return true;
    // Blocks of consecutive rows, one in every `step`: each pair is taken
    // with the same chance, and a block keeps the threads busy.
    constexpr uint32_t kBlockRows = 16;
    const uint64_t step = std::max<uint64_t>(1, total / std::max<uint64_t>(budget, 1));
    MiSettings settings;
    init_mi_settings(&settings);
    settings._threads = threads;
    const float everything = -1.0f;  // every pair with a nonzero cell is handed over
    std::vector<uint64_t> handed(n, 0);
    BlockCounter counter{&sample, &genes, &handed};
    for (uint64_t j = 0; j + 1 < n; j += step * kBlockRows) {
        const uint32_t first = static_cast<uint32_t>(j);
        const uint32_t last = step == 1 ? n : static_cast<uint32_t>(std::min<uint64_t>(n, j + kBlockRows));
        if (!score_mi_links(&binned, everything, first, last, settings, BlockCounter::add, &counter)) return false;
        sample._pairs_scored += mi_pair_count(n, first, last);
        for (uint32_t row = first; row < last; ++row) {
            const uint64_t zeros = (n - 1 - row) - handed[row];
            sample._counts[0] += zeros;
            sample._entropy_score_counts[entropy_row(genes[row]._entropy) * 101] += zeros;
        }
        if (last == n) break;
    }
    sample._estimated = sample._pairs_scored < total;
    if (sample._estimated) {
        const double factor = double(total) / double(sample._pairs_scored);
        for (uint64_t& c : sample._counts) c = scaled(c, factor);
        for (uint64_t& c : sample._entropy_score_counts) c = scaled(c, factor);
    }
    return true;
}
