// The gene-range scorer against the straightforward builder's matrix: the
// same pair list for every kernel, thread count, threshold and split of the
// genes into ranges; and the binned form that carries a table elsewhere.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "mi/binned_table.h"
#include "mi/mi_entry_points.h"
#include "mi/mi_prepare.h"
#include "mi_test_tables.h"
#include "p_liblinks.h"
#include "test_support.h"

namespace {

using Link = std::tuple<uint32_t, uint32_t, int>;
using Links = std::vector<Link>;

// The pair list of a matrix: every pair i < j whose lower cell is nonzero,
// with its upper cell.
Links matrix_links(AssocMatrix MI, uint32_t n)
{
    Links links;
    for (uint32_t i = 0; i + 1 < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            if (MI[j][i] != 0) links.emplace_back(i, j, MI[i][j]);
    return links;
}

Links reference_links(RowTable& table, float threshold)
{
    OwnedMatrix matrix(table.size());
    build_mi_matrix_reference(table.table(), table.size(), threshold, matrix.get());
    return matrix_links(matrix.get(), table.size());
}

struct BinnedHandle {
    explicit BinnedHandle(BinnedTable* binned) : table(binned) {}
    ~BinnedHandle() { free_binned_table(table); }
    BinnedHandle(const BinnedHandle&) = delete;
    BinnedHandle& operator=(const BinnedHandle&) = delete;
    BinnedTable* table;
};

MiSettings threads_settings(int32_t threads)
{
    MiSettings settings;
    init_mi_settings(&settings);
    settings._threads = threads;
    return settings;
}

Links scored_links(const BinnedTable* table, float threshold, int32_t threads, uint32_t first, uint32_t last)
{
    MiLinkArrays arrays;
    EXPECT_TRUE(collect_mi_links(table, threshold, first, last, threads_settings(threads), &arrays));
    EXPECT_EQ(arrays._first.size(), arrays._second.size());
    EXPECT_EQ(arrays._first.size(), arrays._score.size());
    Links links;
    for (size_t k = 0; k < arrays._first.size(); ++k)
        links.emplace_back(arrays._first[k], arrays._second[k], arrays._score[k]);
    return links;
}

struct Gathered {
    Links links;
    size_t stop_after = SIZE_MAX;  // links taken before the sink says stop
};

bool gather_links(void* context, const MiLink* links, size_t count)
{
    Gathered& gathered = *static_cast<Gathered*>(context);
    for (size_t k = 0; k < count; ++k) {
        if (gathered.links.size() == gathered.stop_after) return false;
        gathered.links.emplace_back(links[k]._first, links[k]._second, links[k]._score);
    }
    return true;
}

// The links of one engine choice, through the internal entry point.
Links links_of_way(const BinnedTable* table, float threshold, int32_t threads, const MiEngineChoice& way)
{
    Gathered gathered;
    EXPECT_TRUE(mi_score_links(*table, threshold, 0, binned_gene_count(table), threads_settings(threads), gather_links, &gathered, way));
    return gathered.links;
}

void expect_links_match_reference(Rows rows, const std::vector<float>& thresholds)
{
    RowTable table(std::move(rows));
    const BinnedHandle binned(bin_gene_table(table.table(), table.size()));
    for (const float threshold : thresholds) {
        const Links expected = reference_links(table, threshold);
        for (const MiEngineChoice& way : engine_ways())
            for (const int threads : {1, 2, 3})
                EXPECT_EQ(links_of_way(binned.table, threshold, threads, way), expected)
                    << describe(way) << ", threshold " << threshold << ", " << threads
                    << " threads, N = " << table.gene(0)->_ncols;
        // The public entry point, on the form kept with the table.
        EXPECT_EQ(scored_links(binned.table, threshold, 2, 0, table.size()), expected) << "threshold " << threshold;
    }
}

const std::vector<float> kThresholds{0.0f, 0.5f, 0.95f, 1.0f, -0.25f, kNaN};

class LinksAgainstReference : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LinksAgainstReference, MixedGenes)
{
    const uint32_t N = GetParam();
    expect_links_match_reference(mixed_genes(48, N, 11 * N + 3), kThresholds);
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, LinksAgainstReference,
                         ::testing::Values(1u, 2u, 3u, 64u, 65u, 128u, 129u, 1000u));

// Hundreds of genes in two or three bins with every balance between them:
// entropies from nearly 0 to log2 3, so that link scoring passes over the
// genes of low entropy in bands; copies and near copies make links.
Rows graded_entropy_genes(uint32_t genes, uint32_t N, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    Rows rows;
    for (uint32_t g = 0; g < genes; ++g) {
        std::vector<float> v(N);
        if (g >= 40 && uniform(random) < 0.3f) {
            v = rows[static_cast<size_t>(uniform(random) * 40)];
            if (uniform(random) < 0.5f) v[g % N] = 5.5f;
        } else {
            const float weight = uniform(random), third = g % 3 == 0 ? 0.2f * uniform(random) : 0.0f;
            for (float& x : v) {
                const float u = uniform(random);
                x = u < third ? 7.0f : u < third + weight ? 6.25f : 5.5f;
            }
        }
        rows.push_back(v);
    }
    return rows;
}

TEST(Links, GenesPassedOverByEntropyAreNeverListed)
{
    expect_links_match_reference(graded_entropy_genes(700, 128, 5), {0.95f, 0.5f, 0.0f, 0.3f});
    expect_links_match_reference(graded_entropy_genes(600, 40, 6), {0.95f, 0.2f});
}

TEST(Links, SparseGenes)
{
    // Past 4,096 samples a gene may be held by its exceptions alone.
    for (const uint32_t N : {300u, 2000u, 5000u})
        expect_links_match_reference(sparse_genes(60, N, N + 1), {0.95f, 0.3f, 0.0f});
}

// Rare genes whose exceptions meet in every degree: fresh genes with one to a
// tenth of their samples outside the dominant bin, over one to three other
// bins, with the dominant bin lowest (bin 0, as counts have it) or highest (the
// gene's last rank); and genes taking an earlier gene's exceptions with some
// dropped, some added and their bins renamed, so that pairs range from
// exceptions that all meet, through most, to none.
Rows rare_overlapping_genes(uint32_t genes, uint32_t N, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    const float others[] = {3.0f, 5.0f, 9.0f, 1.5f};
    Rows rows;
    std::vector<float> homes;
    for (uint32_t g = 0; g < genes; ++g) {
        const float home = random() % 3 == 0 ? 16.5f : 0.0f;
        homes.push_back(home);
        std::vector<float> v(N, home);
        if (g >= 6 && uniform(random) < 0.6f) {
            const uint32_t from = static_cast<uint32_t>(random() % g);
            const std::vector<float>& source = rows[from];
            const float source_home = homes[from];
            const float drop = std::vector<float>{0.0f, 0.0f, 0.1f, 0.3f}[random() % 4];
            const float shift = static_cast<float>(random() % 2);
            for (uint32_t s = 0; s < N; ++s)
                if (source[s] != source_home && uniform(random) >= drop) v[s] = source[s] + shift;
            for (uint32_t added = random() % 3; added > 0; --added) v[random() % N] = others[random() % 4];
        } else {
            const uint32_t exceptions = 1 + static_cast<uint32_t>(random() % (N / 10 + 1));
            const uint32_t spread = 1 + static_cast<uint32_t>(random() % 3);
            for (uint32_t e = 0; e < exceptions; ++e) v[random() % N] = others[random() % spread];
        }
        rows.push_back(v);
    }
    return rows;
}

TEST(Links, PairsTheBoundsPassOverAreNeverListed)
{
    // Below 4,096 samples the genes are held by bit sets, above by their
    // exceptions; thresholds on scores the table has put pairs at the cut-off.
    for (const uint32_t N : {300u, 5000u}) {
        Rows rows = rare_overlapping_genes(90, N, N + 7);
        RowTable table(rows);
        std::vector<float> thresholds{0.95f, 0.8f, 0.5f, 0.2f};
        const Links all = reference_links(table, 0.0f);
        for (size_t k = 0; k < all.size(); k += all.size() / 5 + 1) {
            const float score = static_cast<float>(std::get<2>(all[k])) / 100.0f;
            thresholds.push_back(std::nextafter(score, 0.0f));
            thresholds.push_back(score);
        }
        expect_links_match_reference(rows, thresholds);
        // The bounds pass over most pairs, and count the rest.
        const BinnedHandle binned(bin_gene_table(table.table(), table.size()));
        for (const MiEngineChoice& way : engine_ways()) {
            std::atomic<uint64_t> passed_over{0};
            Gathered gathered;
            ASSERT_TRUE(mi_score_links(*binned.table, 0.95f, 0, table.size(), threads_settings(2), gather_links,
                                       &gathered, way, &passed_over));
            EXPECT_EQ(gathered.links, reference_links(table, 0.95f)) << describe(way);
            const uint64_t pairs = uint64_t{table.size()} * (table.size() - 1) / 2;
            EXPECT_GT(passed_over.load(), pairs / 2) << describe(way) << ", N = " << N;
            EXPECT_LT(passed_over.load(), pairs) << describe(way) << ", N = " << N;
        }
    }
}

// Dense genes spread evenly over three to eleven bins, all of about the
// entropy of their bin count, so that entropy passes over few pairs; and
// genes that take an earlier gene with its bins merged in twos or threes and
// a few samples moved, so that pairs range from independent, through nearly
// determined, to determined.
Rows even_bin_genes(uint32_t genes, uint32_t N, uint32_t seed)
{
    std::mt19937 random(seed);
    Rows rows;
    for (uint32_t g = 0; g < genes; ++g) {
        std::vector<float> v(N);
        if (g >= 8 && random() % 2 == 0) {
            v = rows[random() % g];
            const uint32_t merge = 2 + static_cast<uint32_t>(random() % 2);
            for (float& x : v) x = 2.0f + std::floor((x - 2.0f) / static_cast<float>(merge));
            for (uint32_t moved = random() % 5; moved > 0; --moved) v[random() % N] = 2.0f + float(random() % 4);
        } else {
            const uint32_t bins = g % 7 == 6 ? 9 + static_cast<uint32_t>(random() % 3) : 3 + static_cast<uint32_t>(random() % 6);
            for (float& x : v) x = 2.0f + float(random() % bins) + 0.25f;
        }
        rows.push_back(v);
    }
    return rows;
}

TEST(Links, PairsOfDenseGenesPassedOverAreNeverListed)
{
    // One and two words of bit sets, where the fixed-shape and four-lane
    // kernels run; thresholds on scores the table has put pairs at the cut-off.
    for (const uint32_t N : {40u, 64u, 100u, 128u}) {
        Rows rows = even_bin_genes(120, N, N + 3);
        RowTable table(rows);
        std::vector<float> thresholds{0.95f, 0.8f, 0.6f};
        const Links all = reference_links(table, 0.5f);
        for (size_t k = 0; k < all.size(); k += all.size() / 6 + 1) {
            const float score = static_cast<float>(std::get<2>(all[k])) / 100.0f;
            thresholds.push_back(std::nextafter(score, 0.0f));
            thresholds.push_back(score);
        }
        expect_links_match_reference(rows, thresholds);
        // Held by their bit sets, most pairs are passed over uncounted.
        const BinnedHandle binned(bin_gene_table(table.table(), table.size()));
        const Links expected = reference_links(table, 0.95f);
        ASSERT_FALSE(expected.empty());
        for (const MiEngineChoice& way : engine_ways()) {
            std::atomic<uint64_t> passed_over{0};
            Gathered gathered;
            ASSERT_TRUE(mi_score_links(*binned.table, 0.95f, 0, table.size(), threads_settings(2), gather_links,
                                       &gathered, way, &passed_over));
            EXPECT_EQ(gathered.links, expected) << describe(way);
            if (way.forms == MiGeneForms::ExceptionsOnly) continue;
            const uint64_t pairs = uint64_t{table.size()} * (table.size() - 1) / 2;
            EXPECT_GT(passed_over.load(), pairs / 2) << describe(way) << ", N = " << N;
            EXPECT_LT(passed_over.load(), pairs) << describe(way) << ", N = " << N;
        }
    }
}

TEST(Links, ThresholdsOnTheScoresThemselves)
{
    std::vector<float> thresholds;
    for (const float score : {0.5f, 1.0f, 0.25f, 0.005f})
        for (const float t : {std::nextafter(score, 0.0f), score, std::nextafter(score, 2.0f)}) thresholds.push_back(t);
    expect_links_match_reference(mixed_genes(40, 8, 99), thresholds);
}

TEST(Links, AnySplitIntoRangesListsTheWholeRun)
{
    RowTable table(graded_entropy_genes(400, 64, 9));
    const uint32_t n = table.size();
    const BinnedHandle binned(bin_gene_table(table.table(), n));
    for (const float threshold : {0.95f, 0.3f, -1.0f}) {
        const Links expected = reference_links(table, threshold);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(scored_links(binned.table, threshold, 2, 0, n), expected);
        std::mt19937 random(static_cast<uint32_t>(threshold * 100) + 17);
        for (int split = 0; split < 4; ++split) {
            Links joined;
            uint32_t pairs = 0;
            for (uint32_t first = 0; first < n;) {
                const uint32_t last = std::min(n, first + 1 + static_cast<uint32_t>(random() % (n / 3)));
                const Links part = scored_links(binned.table, threshold, 1 + split % 3, first, last);
                joined.insert(joined.end(), part.begin(), part.end());
                pairs += static_cast<uint32_t>(mi_pair_count(n, first, last));
                first = last;
            }
            EXPECT_EQ(joined, expected) << "threshold " << threshold << ", split " << split;
            EXPECT_EQ(pairs, n * (n - 1) / 2);
        }
    }
    // Empty and out-of-range ranges list nothing.
    EXPECT_TRUE(scored_links(binned.table, 0.3f, 2, 5, 5).empty());
    EXPECT_TRUE(scored_links(binned.table, 0.3f, 2, n - 1, n + 10).empty());
    EXPECT_TRUE(scored_links(binned.table, 0.3f, 2, n + 3, n + 10).empty());
}

TEST(Links, TheSinkCanStopTheRun)
{
    RowTable table(graded_entropy_genes(300, 64, 2));
    const BinnedHandle binned(bin_gene_table(table.table(), table.size()));
    const Links expected = reference_links(table, 0.3f);
    ASSERT_GT(expected.size(), 20u);
    for (const int threads : {1, 2}) {
        Gathered gathered;
        gathered.stop_after = 10;
        EXPECT_FALSE(score_mi_links(binned.table, 0.3f, 0, table.size(), threads_settings(threads), gather_links,
                                    &gathered));
        EXPECT_EQ(gathered.links, Links(expected.begin(), expected.begin() + 10));
    }
}

TEST(Links, AChosenFormOfGenesIsNotKeptForLaterCalls)
{
    // At 128 samples every gene keeps its bit sets when held the cheapest way.
    RowTable table(mixed_genes(40, 128, 21));
    const BinnedHandle binned(bin_gene_table(table.table(), table.size()));
    const Links expected = reference_links(table, 0.5f);
    const MiEngineChoice exceptions{MiKernelChoice::Automatic, MiGeneForms::ExceptionsOnly};
    EXPECT_EQ(links_of_way(binned.table, 0.5f, 2, exceptions), expected);
    const MiRun kept = binned.table->prepared_for_links().run();
    for (uint32_t g = 0; g < kept.group_count; ++g) EXPECT_FALSE(kept.groups[g].sparse) << "group " << g;
    EXPECT_EQ(scored_links(binned.table, 0.5f, 2, 0, table.size()), expected);
    EXPECT_EQ(links_of_way(binned.table, 0.5f, 2, exceptions), expected);
}

TEST(Links, TheMatrixOfABinnedTableIsTheEngines)
{
    RowTable table(mixed_genes(60, 70, 4));
    const BinnedHandle binned(bin_gene_table(table.table(), table.size()));
    OwnedMatrix from_table(table.size()), from_binned(table.size());
    build_mi_matrix_with(table.table(), table.size(), 0.5f, from_table.get(), threads_settings(2));
    EXPECT_TRUE(build_mi_matrix_binned(binned.table, 0.5f, from_binned.get(), threads_settings(2)));
    EXPECT_EQ(from_binned.rows(), from_table.rows());
}

TEST(Binned, TablesThatCannotBeBinned)
{
    RowTable no_samples(Rows{{}, {}});
    EXPECT_EQ(bin_gene_table(no_samples.table(), 2), nullptr);
    RowTable ragged(Rows{{1, 2, 3}, {1, 2}});
    EXPECT_EQ(bin_gene_table(ragged.table(), 2), nullptr);
    const uint64_t starts[] = {0, 2};
    const uint32_t unordered[] = {3, 1}, beyond[] = {1, 9};
    const float values[] = {2, 3};
    EXPECT_EQ(bin_sparse_values(1, 5, starts, unordered, values), nullptr);
    EXPECT_EQ(bin_sparse_values(1, 5, starts, beyond, values), nullptr);
    EXPECT_EQ(bin_float_values(values, 1, 0, 1, 1), nullptr);
}

TEST(Binned, SparseAndDenseFormsOfOneTableAgree)
{
    // Genes mostly 0, some mostly another value, one all 0 and one with a
    // listed value that falls in bin 0 too.
    std::mt19937 random(8);
    const uint32_t genes = 30, samples = 90;
    std::vector<float> dense(genes * samples, 0.0f);
    std::vector<uint64_t> starts{0};
    std::vector<uint32_t> columns;
    std::vector<float> values;
    for (uint32_t g = 0; g < genes; ++g) {
        for (uint32_t s = 0; s < samples; ++s) {
            const uint32_t draw = random() % 100;
            float v = 0.0f;
            if (g == 0) v = 0.0f;
            else if (g == 1) v = s == 4 ? 0.25f : 0.0f;
            else if (g % 3 == 0) v = draw < 80 ? 9.0f : float(draw % 5);
            else v = draw < 85 ? 0.0f : float(1 + draw % 7);
            if (v != 0.0f || (g == 1 && s == 4)) {
                columns.push_back(s);
                values.push_back(v);
            }
            dense[g * samples + s] = v;
        }
        starts.push_back(columns.size());
    }
    const BinnedHandle from_dense(bin_float_values(dense.data(), genes, samples, samples, 1));
    const BinnedHandle from_sparse(bin_sparse_values(genes, samples, starts.data(), columns.data(), values.data()));
    ASSERT_NE(from_sparse.table, nullptr);
    EXPECT_EQ(binned_table_bytes(from_sparse.table), binned_table_bytes(from_dense.table));
    // Column-major strides read the same table.
    std::vector<float> transposed(genes * samples);
    for (uint32_t g = 0; g < genes; ++g)
        for (uint32_t s = 0; s < samples; ++s) transposed[s * genes + g] = dense[g * samples + s];
    const BinnedHandle from_columns(bin_float_values(transposed.data(), genes, samples, 1, genes));
    EXPECT_EQ(binned_table_bytes(from_columns.table), binned_table_bytes(from_dense.table));
    EXPECT_EQ(binned_gene_count(from_sparse.table), genes);
    EXPECT_EQ(binned_sample_count(from_sparse.table), samples);
}

TEST(Binned, BytesCarryTheTableAndRefuseWhatIsNotOne)
{
    RowTable table(mixed_genes(50, 100, 12));
    const BinnedHandle binned(bin_gene_table(table.table(), table.size()));
    const std::vector<uint8_t> bytes = binned_table_bytes(binned.table);
    const BinnedHandle copy(binned_table_from_bytes(bytes.data(), bytes.size()));
    ASSERT_NE(copy.table, nullptr);
    EXPECT_EQ(scored_links(copy.table, 0.5f, 2, 0, 50), reference_links(table, 0.5f));

    // Header: 8 magic bytes, n, N, exception count; then 17 counts per gene,
    // the dominant bins, the starts, the samples and their bins.
    const size_t header = 24, dominant = header + 50 * 17 * 4, starts = dominant + 50, samples = starts + 51 * 8;
    const size_t bins = bytes.size() - (bytes.size() - samples) / 5;
    struct Damage {
        const char* what;
        size_t at;
        uint8_t value;
    };
    const Damage damages[] = {
        {"magic", 0, 'X'},
        {"sample count", 12, 0xFF},
        {"a bin count", header + 4, 0x7F},
        {"a dominant bin", dominant, 17},
        {"a start", starts + 8, 0xFF},
        {"an exception's sample", samples, 0xFF},
        {"an exception's bin", bins, 17},
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> damaged = bytes;
        damaged[damage.at] = damage.value;
        EXPECT_EQ(binned_table_from_bytes(damaged.data(), damaged.size()), nullptr) << damage.what;
    }
    for (const size_t cut : {size_t{0}, size_t{10}, header, bytes.size() - 1})
        EXPECT_EQ(binned_table_from_bytes(bytes.data(), cut), nullptr) << cut << " bytes";
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(binned_table_from_bytes(longer.data(), longer.size()), nullptr);
}

}  // namespace
