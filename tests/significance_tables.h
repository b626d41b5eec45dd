// Generated genes for the significance tests, already binned (0..16):
// microarray-like log2 intensities and single-cell-like counts, with no
// dependence between genes (for calibration) or as planted pairs of graded
// strength (for power). Seeded splitmix64, the same on every platform.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "mi/binned_table.h"

#include "significance/pair_counts.h"
#include "splitmix_random.h"

using BinnedGene = std::vector<uint8_t>;

inline uint8_t bin_of(double value)
{
    if (!(value > 0.0)) return 0;
    if (value >= 16.0) return 16;
    return static_cast<uint8_t>(value);
}

// A log2 intensity: a gene mean of 4 to 14, a spread of 0.15 to 1.2, two
// percent missing (bin 0); `shared` (standard normal per sample) weighs
// `weight` of the gene's variation, fresh noise the rest.
inline BinnedGene microarray_gene(Random& random, const std::vector<double>& shared, double weight)
{
    const double mean = random.uniform(4.0, 14.0), spread = random.uniform(0.15, 1.2);
    BinnedGene gene(shared.size());
    for (size_t s = 0; s < shared.size(); ++s) {
        const double z = weight * shared[s] + std::sqrt(1.0 - weight * weight) * random.normal();
        gene[s] = random.uniform() < 0.02 ? 0 : bin_of(mean + spread * z);
    }
    return gene;
}

// A count: zero in 85 to 97 percent of cells (or seen in only 1 to 5 cells,
// or constant), otherwise 1 plus a geometric count of mean 0.5 to 4.
// `shared` (one uniform per cell) decides which cells are non-zero for a
// share `weight` of them.
inline BinnedGene single_cell_gene(Random& random, const std::vector<double>& shared, double weight, int kind)
{
    const size_t cells = shared.size();
    BinnedGene gene(cells, 0);
    if (kind == 1) {  // seen in 1 to 5 cells
        const uint64_t seen = 1 + random.next() % 5;
        for (uint64_t i = 0; i < seen; ++i) gene[random.next() % cells] = static_cast<uint8_t>(1 + random.next() % 3);
        return gene;
    }
    if (kind == 2) return gene;  // constant
    const double zeros = random.uniform(0.85, 0.97), mean = random.uniform(0.5, 4.0);
    for (size_t c = 0; c < cells; ++c) {
        const double u = random.uniform() < weight ? shared[c] : random.uniform();
        if (u < zeros) continue;
        uint32_t count = 1;
        while (count < 40 && random.uniform() < mean / (mean + 1.0)) ++count;
        gene[c] = bin_of(count);
    }
    return gene;
}

// The joint counts of two binned genes as 17 x 17 cells, counted directly.
struct JointOf {
    uint32_t rows[kMaxBins] = {}, cols[kMaxBins] = {}, joint[kMaxBins * kMaxBins] = {};
    JointOf(const BinnedGene& a, const BinnedGene& b)
    {
        for (size_t s = 0; s < a.size(); ++s) {
            ++rows[a[s]];
            ++cols[b[s]];
            ++joint[a[s] * kMaxBins + b[s]];
        }
    }
    PairCounts pair() const { return {kMaxBins, kMaxBins, rows, cols, joint}; }
};

// Planted dependence, for power: the second gene a noisy copy of the first.
// Microarray: the first gene's log2 values (mean 4 to 14, spread 0.5 to 1.2,
// no missing values) plus Gaussian noise of `noise` log2 units (one bin is
// one unit). Single-cell: the first gene's counts (85 to 97 percent zeros)
// with a share `noise` of the cells given an independent draw from the same
// gene's law instead.
struct PlantedPair {
    BinnedGene first, second;
};

inline PlantedPair planted_microarray_pair(Random& random, size_t samples, double noise)
{
    const double mean = random.uniform(4.0, 14.0), spread = random.uniform(0.5, 1.2);
    PlantedPair pair{BinnedGene(samples), BinnedGene(samples)};
    for (size_t s = 0; s < samples; ++s) {
        const double value = mean + spread * random.normal();
        pair.first[s] = bin_of(value);
        pair.second[s] = bin_of(value + noise * random.normal());
    }
    return pair;
}

inline PlantedPair planted_single_cell_pair(Random& random, size_t cells, double noise)
{
    const double zeros = random.uniform(0.85, 0.97), mean = random.uniform(0.5, 4.0);
    auto draw = [&]() -> uint8_t {
        if (random.uniform() < zeros) return 0;
        uint32_t count = 1;
        while (count < 40 && random.uniform() < mean / (mean + 1.0)) ++count;
        return bin_of(count);
    };
    PlantedPair pair{BinnedGene(cells), BinnedGene(cells)};
    for (size_t c = 0; c < cells; ++c) {
        pair.first[c] = draw();
        pair.second[c] = random.uniform() < noise ? draw() : pair.first[c];
    }
    return pair;
}

// The binned table of genes given by their bins, filled as the library
// fills one: bin counts first, then each gene's exceptions.
inline void build_binned(const std::vector<BinnedGene>& genes, BinnedTable& table)
{
    const auto n = static_cast<uint32_t>(genes.size());
    BinnedTableBuilder builder(table, n, static_cast<uint32_t>(genes[0].size()));
    for (uint32_t g = 0; g < n; ++g)
        for (const uint8_t bin : genes[g]) ++builder.counts_of(g)[bin];
    builder.lay_out_exceptions();
    for (uint32_t g = 0; g < n; ++g) builder.add_gene(g, [&](uint32_t s) { return genes[g][s]; });
}

// `pairs` planted pairs (a third each strong, medium and weak) among
// independent genes (rare and constant ones among them for single-cell), in
// shuffled places: the genes, and the planted pairs (first < second) by
// strength.
struct PlantedTable {
    std::vector<BinnedGene> genes;
    std::set<std::pair<uint32_t, uint32_t>> planted;
    std::set<std::pair<uint32_t, uint32_t>> by_strength[3];  // strong, medium, weak
};

inline PlantedTable planted_table(bool single_cell, size_t samples, size_t genes, size_t pairs, uint64_t seed)
{
    Random random(seed);
    std::vector<BinnedGene> rows;
    const double noise[] = {0.1, 0.4, 0.8};
    for (size_t k = 0; k < pairs; ++k) {
        const double level = single_cell ? noise[k % 3] : noise[k % 3] * 1.5;
        const PlantedPair pair = single_cell ? planted_single_cell_pair(random, samples, level)
                                             : planted_microarray_pair(random, samples, level);
        rows.push_back(pair.first);
        rows.push_back(pair.second);
    }
    std::vector<double> unused(samples, 0.0);
    for (size_t g = rows.size(); g < genes; ++g) {
        const int kind = g % 9 == 4 ? 1 : g % 13 == 6 ? 2 : 0;
        rows.push_back(single_cell ? single_cell_gene(random, unused, 0.0, kind) : microarray_gene(random, unused, 0.0));
    }
    std::vector<uint32_t> place(rows.size());
    for (uint32_t g = 0; g < place.size(); ++g) place[g] = g;
    for (size_t g = place.size(); g-- > 1;) std::swap(place[g], place[random.next() % (g + 1)]);
    PlantedTable table;
    table.genes.resize(rows.size());
    for (size_t g = 0; g < rows.size(); ++g) table.genes[place[g]] = rows[g];
    for (size_t k = 0; k < pairs; ++k) {
        const auto key = std::minmax(place[2 * k], place[2 * k + 1]);
        table.planted.insert(key);
        table.by_strength[k % 3].insert(key);
    }
    return table;
}
