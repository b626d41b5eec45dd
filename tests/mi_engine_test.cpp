// The fast engine against the straightforward builder: the same matrix, cell
// for cell, for every kernel this processor can run and any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mi/mi_entry_points.h"
#include "mi_test_tables.h"
#include "p_libadvdata.h"
#include "test_support.h"

namespace {

std::vector<int8_t> cells_of(AssocMatrix MI, uint32_t n)
{
    std::vector<int8_t> cells;
    for (uint32_t r = 0; r < n; ++r) cells.insert(cells.end(), MI[r], MI[r] + n);
    return cells;
}

std::vector<int8_t> reference_cells(RowTable& table, float threshold)
{
    OwnedMatrix matrix(table.size());
    build_mi_matrix_reference(table.table(), table.size(), threshold, matrix.get());
    return cells_of(matrix.get(), table.size());
}

std::vector<int8_t> engine_cells(RowTable& table, float threshold, int32_t threads,
                                 const MiEngineChoice& way = MiEngineChoice{})
{
    OwnedMatrix matrix(table.size());
    MiSettings settings;
    init_mi_settings(&settings);
    settings._threads = threads;
    EXPECT_TRUE(mi_build_matrix(table.table(), table.size(), threshold, matrix.get(), settings, way));
    return cells_of(matrix.get(), table.size());
}

void expect_engine_matches_reference(Rows rows, const std::vector<float>& thresholds)
{
    RowTable table(std::move(rows));
    const uint32_t N = table.gene(0)->_ncols;
    for (const float threshold : thresholds) {
        const std::vector<int8_t> expected = reference_cells(table, threshold);
        for (const MiEngineChoice& way : engine_ways()) {
            for (const int threads : {1, 2, 3}) {
                const std::vector<int8_t> got = engine_cells(table, threshold, threads, way);
                ASSERT_EQ(got.size(), expected.size());
                size_t first_difference = 0;
                while (first_difference < got.size() && got[first_difference] == expected[first_difference])
                    ++first_difference;
                EXPECT_EQ(first_difference, got.size())
                    << describe(way) << ", N = " << N << ", threshold " << threshold << ", " << threads
                    << " threads: cell [" << first_difference / table.size()
                    << "][" << first_difference % table.size() << "] is " << int(got[first_difference])
                    << ", the reference has " << int(expected[first_difference]);
            }
        }
    }
}

const std::vector<float> kThresholds{0.0f, 0.5f, 0.95f, 1.0f, -0.25f};

class EngineAgainstReference : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EngineAgainstReference, MixedGenes)
{
    const uint32_t N = GetParam();
    expect_engine_matches_reference(mixed_genes(48, N, 7 * N + 1), kThresholds);
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, EngineAgainstReference,
                         ::testing::Values(1u, 2u, 3u, 4u, 8u, 16u, 63u, 64u, 65u, 127u, 128u, 129u, 1000u));

TEST(Engine, SparseGenes)
{
    // Past 4,096 samples a gene may be held by its exceptions alone.
    for (const uint32_t N : {300u, 2000u, 5000u}) expect_engine_matches_reference(sparse_genes(60, N, N), {0.95f, 0.3f, 0.0f});
}

TEST(Engine, ThresholdsOnTheScoresThemselves)
{
    // Small sample counts give exact scores such as 0.5 and 1; thresholds at
    // those scores and one float either side test the strict comparison.
    Rows rows = mixed_genes(40, 8, 99);
    std::vector<float> thresholds;
    for (const float score : {0.5f, 1.0f, 0.25f, 0.75f, 0.311278f})
        for (const float t : {std::nextafter(score, 0.0f), score, std::nextafter(score, 2.0f)}) thresholds.push_back(t);
    expect_engine_matches_reference(rows, thresholds);
}

TEST(Engine, SpecialThresholds)
{
    expect_engine_matches_reference(mixed_genes(30, 20, 5),
                                    {kNaN, kInf, -kInf, std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::denorm_min(), -0.0f});
}

TEST(Engine, ExpressionLikeTableOfEveryShape)
{
    // Enough genes for every pairing of bin counts from 1 to 17.
    std::mt19937 random(3);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    Rows rows;
    for (uint32_t g = 0; g < 260; ++g) {
        const float mean = 2.0f + 12.0f * uniform(random), spread = 0.05f + 3.0f * uniform(random) * uniform(random);
        std::vector<float> v(128);
        for (float& x : v) x = uniform(random) < 0.03f ? kNaN : mean + spread * normal(random);
        rows.push_back(v);
    }
    expect_engine_matches_reference(rows, {0.95f, 0.3f});
}

TEST(Engine, RowsAreIdenticalWithManyMoreThreadsThanRows)
{
    RowTable table(mixed_genes(5, 12, 4));
    const std::vector<int8_t> expected = reference_cells(table, 0.5f);
    EXPECT_EQ(engine_cells(table, 0.5f, 1000000), expected);
    EXPECT_EQ(engine_cells(table, 0.5f, -7), expected);
    EXPECT_EQ(engine_cells(table, 0.5f, 0), expected);
}

TEST(Engine, OneGeneIsLeftAsCreated)
{
    RowTable table({{1, 2, 3}});
    EXPECT_EQ(engine_cells(table, 0.95f, 2), std::vector<int8_t>{1});
}

struct ProgressSeen {
    uint64_t calls = 0, total = 0, last = 0;
    bool ordered = true;
    bool answer = true;
};

bool note_progress(void* context, uint64_t done, uint64_t total)
{
    ProgressSeen& seen = *static_cast<ProgressSeen*>(context);
    seen.ordered = seen.ordered && done >= seen.last && done <= total;
    seen.last = done;
    seen.total = total;
    ++seen.calls;
    return seen.answer;
}

TEST(Engine, ProgressIsReportedAndCanStopTheRun)
{
    RowTable table(mixed_genes(300, 64, 8));
    const std::vector<int8_t> expected = reference_cells(table, 0.95f);
    for (const bool go_on : {true, false}) {
        ProgressSeen seen;
        seen.answer = go_on;
        MiSettings settings;
        init_mi_settings(&settings);
        settings._threads = 2;
        settings._context = &seen;
        settings._progress = note_progress;
        OwnedMatrix matrix(table.size());
        EXPECT_EQ(build_mi_matrix_with(table.table(), table.size(), 0.95f, matrix.get(), settings), go_on);
        EXPECT_TRUE(seen.ordered);
        EXPECT_EQ(seen.total, uint64_t{300} * 299 / 2);
        if (go_on) {
            EXPECT_GE(seen.calls, 1u);
            EXPECT_EQ(cells_of(matrix.get(), table.size()), expected);
        } else {
            EXPECT_EQ(seen.calls, 1u);  // the report before any pair is scored
            EXPECT_EQ(seen.last, 0u);
        }
    }
}

TEST(EngineDeathTest, PreconditionsInOrder)
{
    const std::string unit = "p_libadvdata";
    RowTable table({{1, 2}, {2, 1}});
    RowTable no_samples(Rows{{}, {}});
    OwnedMatrix matrix(2);
    const uint32_t none = 0, two = 2;
    MiSettings settings;
    init_mi_settings(&settings);
    EXPECT_DEATH(build_mi_matrix_with(nullptr, none, 0.95f, nullptr, settings), assertion_report("sz > 0", unit));
    EXPECT_DEATH(build_mi_matrix_with(nullptr, two, 0.95f, nullptr, settings), assertion_report("NULL != gs", unit));
    EXPECT_DEATH(build_mi_matrix_with(table.table(), two, 0.95f, nullptr, settings),
                 assertion_report("NULL != MI", unit));
    int8_t* no_rows[2] = {nullptr, nullptr};
    EXPECT_DEATH(build_mi_matrix_with(table.table(), two, 0.95f, no_rows, settings),
                 assertion_report("NULL != *MI", unit));
    EXPECT_DEATH(build_mi_matrix_with(no_samples.table(), two, 0.95f, matrix.get(), settings),
                 assertion_report("(0 != dt) && (0 < sz)", unit));
}

}  // namespace
