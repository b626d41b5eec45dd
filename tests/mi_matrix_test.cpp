#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "p_libadvdata.h"
#include "test_support.h"

namespace {

using Matrix = std::vector<std::vector<int>>;
const float kNaN = std::nanf("");
const float kInf = INFINITY;

Matrix mi_matrix_of(const std::vector<std::vector<float>>& genes, float threshold = 0.95f)
{
    std::vector<GeneRow> rows;
    for (size_t g = 0; g < genes.size(); ++g) rows.push_back({std::string("g").append(std::to_string(g + 1)), "n", genes[g]});
    std::vector<std::string> columns;
    for (size_t k = 0; k < genes[0].size(); ++k) columns.push_back(std::string("S").append(std::to_string(k + 1)));
    OwnedTable table(rows, columns);
    OwnedMatrix matrix(table.size());
    build_mi_matrix(table.get(), table.size(), threshold, matrix.get());
    return matrix.rows();
}

struct PairCase {
    const char* what;
    std::vector<float> first, second;
    int score, link;
};

class MiPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(MiPairs, ScoreAndLinkOfTwoGenes)
{
    const PairCase& c = GetParam();
    EXPECT_EQ(mi_matrix_of({c.first, c.second}), (Matrix{{100, c.score}, {c.link, 1}})) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MiPairs,
    ::testing::Values(
        PairCase{"independent", {1, 1, 2, 2}, {1, 2, 1, 2}, 0, 0},
        PairCase{"partial", {1, 1, 2, 2}, {5, 5, 5, 9}, 31, 0},
        PairCase{"second refines first", {1, 1, 2, 2}, {1, 2, 3, 4}, 100, 100},
        PairCase{"normalised by the first gene", {1, 2, 3, 4}, {1, 1, 2, 2}, 50, 0},
        PairCase{"shared bins", {1.5f, 1.2f, 2.7f, 2.1f}, {5.5f, 5.9f, 9.0f, 9.99f}, 100, 100},
        PairCase{"same bins", {3, 7, 7, 12, 3, 5}, {3.5f, 7.25f, 7.75f, 12.1f, 3.9f, 5.0f}, 100, 100},
        PairCase{"constant later gene", {1, 2, 3, 4}, {7, 7, 7, 7}, 0, 0},
        PairCase{"missing and below one share bin 0", {kNaN, 0.5f, 2, 3}, {0.2f, -1, 2, 3}, 100, 100},
        PairCase{"16 and above share bin 16", {16, 100, 1, 2}, {17, kInf, 1, 2}, 100, 100},
        // A first gene with a single bin has no entropy: never linked, whatever N.
        PairCase{"constant first gene, N = 4", {3, 3, 3, 3}, {1, 2, 3, 4}, 0, 0},
        PairCase{"constant first gene, N = 6", {3, 3, 3, 3, 3, 3}, {1, 2, 3, 4, 5, 6}, 0, 0},
        PairCase{"constant first gene, N = 5", {3, 3, 3, 3, 3}, {3, 3, 3, 3, 3}, 0, 0},
        PairCase{"all missing first gene, N = 3", {kNaN, kNaN, kNaN}, {1, 2, 3}, 0, 0}));

TEST(MiMatrix, ThreeGenesFromTheLastRowUp)
{
    EXPECT_EQ(mi_matrix_of({{1, 1, 2, 2}, {1, 2, 3, 4}, {5, 5, 5, 9}}),
              (Matrix{{100, 100, 31}, {100, 100, 41}, {0, 0, 1}}));
}

TEST(MiMatrix, ThresholdIsStrictAndCompared)
{
    // Scores 1, 0.311278 and 0.811278 (rows as in the three-gene example).
    const std::vector<std::vector<float>> genes{{1, 1, 2, 2}, {1, 2, 3, 4}, {5, 5, 5, 9}};
    EXPECT_EQ(mi_matrix_of(genes, 0.3f), (Matrix{{100, 100, 31}, {100, 100, 41}, {31, 41, 1}}));
    EXPECT_EQ(mi_matrix_of(genes, 1.0f), (Matrix{{100, 100, 31}, {0, 100, 41}, {0, 0, 1}}));
}

TEST(MiMatrix, OneGeneIsLeftAsCreated)
{
    EXPECT_EQ(mi_matrix_of({{1, 2, 3}}), (Matrix{{1}}));
}

TEST(MiMatrix, CountsBeyond65536SamplesAreMultipliedExactly)
{
    std::vector<float> alternating(140000);
    for (size_t k = 0; k < alternating.size(); ++k) alternating[k] = k % 2 ? 1.5f : 2.5f;
    EXPECT_EQ(mi_matrix_of({alternating, alternating}), (Matrix{{100, 100}, {100, 1}}));
}

// The straightforward textbook sum, in double, for comparison.
double textbook_mutual_information(const std::vector<float>& a, const std::vector<float>& b)
{
    const double n = double(a.size());
    double joint[kBinCount][kBinCount] = {}, pa[kBinCount] = {}, pb[kBinCount] = {};
    for (size_t k = 0; k < a.size(); ++k) {
        joint[value_bin(a[k])][value_bin(b[k])] += 1 / n;
        pa[value_bin(a[k])] += 1 / n;
        pb[value_bin(b[k])] += 1 / n;
    }
    double sum = 0;
    for (uint32_t r = 0; r < kBinCount; ++r)
        for (uint32_t c = 0; c < kBinCount; ++c)
            if (joint[r][c] > 0) sum += joint[r][c] * std::log2(joint[r][c] / (pa[r] * pb[c]));
    return sum;
}

TEST(MutualInformation, AgreesWithTheTextbookSum)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 18.0f);
    for (int trial = 0; trial < 50; ++trial) {
        const uint32_t n = 5 + trial * 7;
        std::vector<float> a(n), b(n);
        for (uint32_t k = 0; k < n; ++k) {
            a[k] = value(random);
            b[k] = trial % 2 ? a[k] * 0.5f + value(random) * 0.3f : value(random);
        }
        GeneHistogram ha{}, hb{};
        histogram17(a.data(), n, ha._hist);
        histogram17(b.data(), n, hb._hist);
        JointHistogram joint;
        joint_histogram17(a.data(), b.data(), n, &joint);
        const float invN = float(1.0L / n);
        const float LN = float(std::log2(double(n)));
        const double got = double(mutual_information(ha, hb, &joint, invN, LN));
        EXPECT_NEAR(got, textbook_mutual_information(a, b), 2e-5) << "n = " << n;
    }
}

TEST(MiMatrixDeathTest, PreconditionsInOrder)
{
    const std::string unit = "p_libadvdata";
    OwnedTable table({{"a", "n", {1, 2}}, {"b", "n", {2, 1}}}, {"S1", "S2"});
    OwnedMatrix matrix(2);
    const uint32_t none = 0, two = 2;
    const float threshold = 0.95f;
    EXPECT_DEATH(build_mi_matrix(nullptr, none, threshold, nullptr), assertion_report("sz > 0", unit));
    EXPECT_DEATH(build_mi_matrix(nullptr, two, threshold, nullptr), assertion_report("NULL != gs", unit));
    EXPECT_DEATH(build_mi_matrix(table.get(), two, threshold, nullptr), assertion_report("NULL != MI", unit));
    int8_t* no_rows[2] = {nullptr, nullptr};
    EXPECT_DEATH(build_mi_matrix(table.get(), two, threshold, no_rows), assertion_report("NULL != *MI", unit));

    OwnedTable no_samples({{"a", "n", {}}, {"b", "n", {}}}, {});
    EXPECT_DEATH(build_mi_matrix(no_samples.get(), two, threshold, matrix.get()),
                 assertion_report("(0 != dt) && (0 < sz)", unit));
}

}  // namespace
