#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "p_libdata.h"
#include "test_support.h"

namespace {

// A freshly created matrix (zero, diagonal 1) with the builder's outputs,
// pre-filled with junk that the builder must clear.
struct Result {
    explicit Result(uint32_t n) : cells(n, std::vector<int8_t>(n, 0)), links(n, 0xAB), sums(n, -7.0f)
    {
        for (uint32_t k = 0; k < n; ++k) {
            cells[k][k] = 1;
            rows.push_back(cells[k].data());
        }
    }
    std::vector<std::vector<int8_t>> cells;
    std::vector<int8_t*> rows;
    std::vector<uint8_t> links;
    std::vector<float> sums;
};

Result build(RowTable& t, int32_t power, float threshold)
{
    const uint32_t n = t.size();
    Result r(n);
    build_correlation_matrix(t.table(), r.links.data(), r.sums.data(), n, power, threshold, r.rows.data());
    return r;
}

// r(X, Y) = 0.94987, r(X, Z) = -0.94987, r(X, W) = 0.50046.
const std::vector<float> X = {1, 2, 3, 4, 5, 6};
const std::vector<float> Y = {1, 1, 3, 3, 6, 6};
const std::vector<float> Z = {6, 6, 3, 3, 1, 1};
const std::vector<float> W = {1, 1, 1, 5, 3, 2};

TEST(GeneCorrelation, OverSharedSamples)
{
    RowTable t({{1, 2, 3, 4}, {2, 4, 6, 8}, {8, 6, 4, 2}, {1, 2, 3, 4, 100}, {2, 4, 6, 8, -3}},
            {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1, 0}, {1, 1, 1, 1, 1}});
    EXPECT_EQ(static_cast<float>(gene_correlation(t.gene(0), t.gene(1))), 1.0f);
    EXPECT_EQ(static_cast<float>(gene_correlation(t.gene(0), t.gene(2))), -1.0f);
    // The masked-out last column is not a shared sample, whatever its value.
    EXPECT_EQ(static_cast<float>(gene_correlation(t.gene(3), t.gene(4))), 1.0f);
    EXPECT_EQ(static_cast<float>(gene_correlation(t.gene(4), t.gene(3))), 1.0f);
    EXPECT_NEAR(static_cast<double>(gene_correlation(t.gene(0), t.gene(1))), 1.0, 1e-15);
}

TEST(GeneCorrelation, FewerThanThreeSharedSamplesGiveZero)
{
    RowTable t({{1, 2, 3, 4}, {4, 1, 3, 2}, {}}, {{1, 1, 0, 1}, {0, 1, 1, 1}, {}});
    EXPECT_EQ(gene_correlation(t.gene(0), t.gene(1)), 0.0L);
    EXPECT_EQ(gene_correlation(t.gene(2), t.gene(0)), 0.0L);  // _ncols 0
}

TEST(GeneCorrelation, ConstantGeneDependsOnItsSide)
{
    RowTable t({{2, 2, 2}, {1, 2, 4}, {0.3f, 0.3f, 0.3f}, {1000, 1001, 1003}});
    // As A: variance exactly 0, floored to 1e-5, so 0 / (1e-5 sdB) and not 0 / 0.
    EXPECT_EQ(gene_correlation(t.gene(0), t.gene(1)), 0.0L);
    // Float rounding leaves a covariance of one ulp of 300.4 (2^-15); over
    // 1e-5 times sqrt(1.5963) that is 2.4154.
    EXPECT_NEAR(static_cast<double>(gene_correlation(t.gene(2), t.gene(3))), 2.41542, 1e-5);
    // As B: 0.3^2 rounds down in single precision, the variance is negative.
    EXPECT_TRUE(std::isnan(gene_correlation(t.gene(3), t.gene(2))));
}

struct PairCase {
    const char* name;
    std::vector<float> a, b;
    int32_t power;
    float threshold;
    int upper;
    int lower;
    bool linked;
};

TEST(CorrelationMatrix, PairCells)
{
    const std::vector<float> c03 = {0.3f, 0.3f, 0.3f}, c1000 = {1000, 1001, 1003};
    const PairCase cases[] = {
        {"r = 1", {1, 2, 3, 4}, {2, 4, 6, 8}, 1, 0.95f, 100, 100, true},
        {"r = -1", {1, 2, 3, 4}, {8, 6, 4, 2}, 1, 0.95f, -100, -100, true},
        {"below threshold", X, W, 1, 0.95f, 50, 0, false},
        {"power 2, cut 0.9", X, Y, 2, 0.81f, 95, 90, true},
        {"power 2, negative r", X, Z, 2, 0.81f, -95, 90, true},
        {"power 5 keeps the sign", X, Z, 5, 0.5f, -95, -77, true},
        {"power 0, cut 0", X, W, 0, 0.5f, 50, 100, true},
        {"negative power, cut above 1", {1, 2, 3, 4}, {2, 4, 6, 8}, -1, 0.5f, 100, 0, false},
        {"negative power, reciprocal", X, Y, -2, 4.0f, 95, 111, true},
        {"reciprocal narrowed: 399 keeps its low byte", X, W, -2, 4.0f, 50, -113, true},
        {"NaN cut never passes", X, Y, -2, -1.0f, 95, 0, false},
        {"constant A, |r| > 1 narrowed: 242", c03, c1000, 1, 0.95f, -14, -14, true},
        {"constant B, NaN r", c1000, c03, 0, 0.5f, 0, 0, false},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        RowTable t({c.a, c.b});
        const Result r = build(t, c.power, c.threshold);
        EXPECT_EQ(r.cells[0][1], c.upper);
        EXPECT_EQ(r.cells[1][0], c.lower);
        EXPECT_EQ(r.cells[0][0], 1);
        EXPECT_EQ(r.cells[1][1], 1);
        EXPECT_EQ(r.links[0], c.linked ? 1 : 0);
        EXPECT_EQ(r.links[1], c.linked ? 1 : 0);
        const float sum = c.linked ? static_cast<float>(gene_correlation(t.gene(0), t.gene(1))) : 0.0f;
        EXPECT_EQ(r.sums[0], sum);
        EXPECT_EQ(r.sums[1], sum);
    }
}

TEST(CorrelationMatrix, SumsAndCountsPerGene)
{
    // Gene 1 doubles gene 0, gene 2 reverses it; gene 3 shares only two samples.
    RowTable t({{1, 2, 3, 4}, {2, 4, 6, 8}, {8, 6, 4, 2}, {5, 1, 7, 3}},
            {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 0}});
    const Result r = build(t, 1, 0.95f);
    const std::vector<std::vector<int8_t>> expected = {
        {1, 100, -100, 0},
        {100, 1, -100, 0},
        {-100, -100, 1, 0},
        {0, 0, 0, 1},
    };
    EXPECT_EQ(r.cells, expected);
    EXPECT_EQ(r.links, (std::vector<uint8_t>{2, 2, 2, 0}));
    EXPECT_EQ(r.sums, (std::vector<float>{0, 0, -2, 0}));
}

TEST(CorrelationMatrix, LinkCountsWrapAt256)
{
    RowTable t(std::vector<std::vector<float>>(301, {1, 2, 3, 4}));
    const Result r = build(t, 1, 0.95f);
    for (uint32_t k = 0; k < 301; ++k) {
        ASSERT_EQ(r.links[k], 44) << "gene " << k;  // 300 partners
        ASSERT_EQ(r.sums[k], 300.0f) << "gene " << k;
    }
    EXPECT_EQ(r.cells[300][0], 100);
    EXPECT_EQ(r.cells[0][300], 100);
}

}  // namespace
