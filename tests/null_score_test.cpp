// The report's null score distribution: shuffled copies of a table scored
// like the table itself, against the reference builder on the shuffled
// values, the same for any thread count, and telling independent genes from
// planted dependence.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "run/binned_measures.h"
#include "run/null_score_sample.h"
#include "run/score_sample.h"
#include "test_support.h"

namespace {

using BinnedHandle = std::unique_ptr<BinnedTable, decltype(&free_binned_table)>;

struct Binned {
    RowTable table;
    BinnedHandle binned;
    std::vector<NetworkGene> genes;

    explicit Binned(std::vector<std::vector<float>> rows)
        : table(std::move(rows)), binned(bin_gene_table(table.table(), table.size()), free_binned_table)
    {
        genes.resize(table.size());
        for (uint32_t g = 0; g < table.size(); ++g)
            genes[g]._entropy = binned_entropy_bits(&binned->counts[size_t{g} * kBinCount], binned->N);
    }
};

// Genes of `samples` values, independent of each other, of mixed kinds:
// spread out, few distinct levels, and mostly one value with a few others.
std::vector<std::vector<float>> independent_rows(uint32_t genes, uint32_t samples, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::vector<float>> rows(genes, std::vector<float>(samples));
    for (uint32_t g = 0; g < genes; ++g)
        for (float& v : rows[g]) {
            if (g % 5 == 4) v = random() % 9 == 0 ? float(random() % 6) + 0.5f : 0.0f;
            else if (g % 5 == 3) v = float(random() % 3);
            else v = float(std::uniform_real_distribution<double>(0, 16)(random));
        }
    return rows;
}

// The pairs per score of all pairs of the table, from the reference builder.
std::array<uint64_t, 101> reference_cells(std::vector<std::vector<float>> rows)
{
    RowTable table(std::move(rows));
    const uint32_t n = table.size();
    OwnedMatrix matrix(n);
    build_mi_matrix(table.table(), n, -1.0f, matrix.get());
    std::array<uint64_t, 101> cells{};
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = j + 1; i < n; ++i) ++cells[std::clamp<int>(matrix.get()[j][i], 0, 100)];
    return cells;
}

TEST(NullScores, ShuffledCopyScoresAsTheReferenceOnShuffledValues)
{
    const std::vector<std::vector<float>> rows = independent_rows(90, 37, 3);
    Binned original(rows);
    const BinnedTable& binned = *original.binned;
    // The values moved as the shuffle moves their bins: a sample outside the
    // dominant bin to its drawn place, the others in turn to the places left.
    constexpr uint64_t kSeed = 77;
    std::vector<std::vector<float>> shuffled_rows(rows.size(), std::vector<float>(binned.N));
    for (uint32_t g = 0; g < binned.n; ++g) {
        const uint64_t from = binned.starts[g], count = binned.starts[g + 1] - from;
        const std::vector<uint32_t> places = shuffled_places(kSeed, g, binned.N, uint32_t(count));
        std::vector<uint8_t> taken(binned.N, 0), moved(binned.N, 0);
        for (uint64_t e = 0; e < count; ++e) {
            ASSERT_EQ(taken[places[e]], 0) << "place drawn twice";
            taken[places[e]] = 1;
            moved[binned.samples_of(g)[e]] = 1;
            shuffled_rows[g][places[e]] = rows[g][binned.samples_of(g)[e]];
        }
        uint32_t place = 0;
        for (uint32_t s = 0; s < binned.N; ++s) {
            if (moved[s] != 0) continue;
            while (taken[place] != 0) ++place;
            shuffled_rows[g][place++] = rows[g][s];
        }
    }
    const std::array<uint64_t, 101> expected = reference_cells(shuffled_rows);
    for (const int32_t threads : {1, 2}) {
        BinnedTable shuffled;
        shuffle_binned_table(binned, kSeed, threads, shuffled);
        ScoreSample sample;
        ASSERT_TRUE(sample_scores(shuffled, original.genes, uint64_t{1} << 30, threads, sample));
        EXPECT_EQ(sample._counts, expected) << threads << " threads";
    }
    // The shuffle moved something: the shuffled table scores otherwise than
    // the original.
    EXPECT_NE(reference_cells(rows), expected);
}

TEST(NullScores, TheSameForAnyThreadCountWholeOrSampled)
{
    Binned table(independent_rows(300, 50, 11));
    const uint64_t all = uint64_t{300} * 299 / 2;
    for (const uint64_t budget : {all, all / 6}) {
        std::vector<double> one;
        ASSERT_TRUE(null_score_counts(*table.binned, table.genes, budget, 1, 3, 5, one));
        ASSERT_EQ(one.size(), 101u);
        EXPECT_NEAR(std::accumulate(one.begin(), one.end(), 0.0), double(all), budget == all ? 1e-6 : 0.01 * all);
        for (const int32_t threads : {2, 3}) {
            std::vector<double> more;
            ASSERT_TRUE(null_score_counts(*table.binned, table.genes, budget, threads, 3, 5, more));
            EXPECT_EQ(more, one) << threads << " threads, budget " << budget;
        }
        std::vector<double> other_seed;
        ASSERT_TRUE(null_score_counts(*table.binned, table.genes, budget, 2, 3, 6, other_seed));
        EXPECT_NE(other_seed, one);
    }
}

// The pairs in score bands: 0-4, 5-9, 10-19, 20-39, 40-100.
template <typename Counts>
std::array<double, 5> bands(const Counts& counts)
{
    constexpr std::array<int, 6> kEdges{0, 5, 10, 20, 40, 101};
    std::array<double, 5> out{};
    for (size_t b = 0; b < 5; ++b)
        for (int s = kEdges[b]; s < kEdges[b + 1]; ++s) out[b] += double(counts[s]);
    return out;
}

TEST(NullScores, AgreesWithIndependentGenesAndFallsShortOfPlantedDependence)
{
    constexpr uint32_t kGenes = 400, kSamples = 60;
    std::vector<std::vector<float>> rows = independent_rows(kGenes, kSamples, 21);
    const uint64_t pairs = uint64_t{kGenes} * (kGenes - 1) / 2;
    {
        // Independent genes: the observed counts are one draw of what the
        // null expects. Within each band of at least 1% of the pairs they
        // agree to 10%, and the mean score to half a point.
        Binned table(rows);
        ScoreSample observed;
        ASSERT_TRUE(sample_scores(*table.binned, table.genes, pairs, 2, observed));
        std::vector<double> null;
        ASSERT_TRUE(null_score_counts(*table.binned, table.genes, pairs, 2, kNullShuffles, kNullSeed, null));
        const std::array<double, 5> seen = bands(observed._counts), expected = bands(null);
        for (size_t b = 0; b < 5; ++b) {
            if (expected[b] >= 0.01 * pairs) {
                EXPECT_NEAR(seen[b], expected[b], 0.1 * expected[b]) << "band " << b;
            }
        }
        double seen_mean = 0, expected_mean = 0;
        for (int s = 0; s <= 100; ++s) {
            seen_mean += s * double(observed._counts[s]) / pairs;
            expected_mean += s * null[s] / pairs;
        }
        EXPECT_NEAR(seen_mean, expected_mean, 0.5);
    }
    {
        // Spread-out genes, every tenth one's neighbour a noisy copy of it:
        // the 30 dependent pairs score 50 or more, where the null expects
        // less than one pair in all.
        constexpr uint32_t kSpread = 300, kLonger = 120;
        std::mt19937 random(8);
        std::vector<std::vector<float>> spread(kSpread, std::vector<float>(kLonger));
        for (uint32_t g = 0; g < kSpread; ++g)
            for (float& v : spread[g]) v = float(std::uniform_real_distribution<double>(0, 16)(random));
        for (uint32_t g = 0; g + 1 < kSpread; g += 10)
            for (uint32_t s = 0; s < kLonger; ++s)
                spread[g + 1][s] = spread[g][s] + float(std::uniform_real_distribution<double>(0, 0.5)(random));
        const uint64_t spread_pairs = uint64_t{kSpread} * (kSpread - 1) / 2;
        Binned table(spread);
        ScoreSample observed;
        ASSERT_TRUE(sample_scores(*table.binned, table.genes, spread_pairs, 2, observed));
        std::vector<double> null;
        ASSERT_TRUE(null_score_counts(*table.binned, table.genes, spread_pairs, 2, kNullShuffles, kNullSeed, null));
        double seen_high = 0, expected_high = 0;
        for (int s = 50; s <= 100; ++s) {
            seen_high += double(observed._counts[s]);
            expected_high += null[s];
        }
        EXPECT_GE(seen_high, 30.0);
        EXPECT_LT(expected_high, 1.0);
    }
}

}  // namespace
