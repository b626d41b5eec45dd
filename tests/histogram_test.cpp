#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "p_libadvdata.h"
#include "test_support.h"

namespace {

const std::string kUnit = "p_libadvdata";

TEST(ValueBin, ClampsTheIntegerPartToSeventeenBins)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        uint32_t bin;
    } cases[] = {{-5, 0}, {-0.0f, 0}, {0, 0}, {0.99f, 0}, {1.0f, 1}, {7.5f, 7}, {15.999f, 15}, {16.0f, 16},
                 {1000, 16}, {std::nanf(""), 0}, {-std::nanf(""), 0}, {inf, 16}, {-inf, 0},
                 {std::nextafter(16.0f, 0.0f), 15}, {std::numeric_limits<float>::denorm_min(), 0}};
    for (const auto& c : cases) EXPECT_EQ(value_bin(c.value), c.bin) << c.value;
}

TEST(Histogram17, AddsToTheCountsItIsGiven)
{
    const std::vector<float> values{0.5f, 1.5f, 1.7f, 20.0f, std::nanf("")};
    const uint32_t sz = static_cast<uint32_t>(values.size());
    uint32_t counts[kBinCount] = {};
    counts[16] = 10;  // only the first count is checked to be zero
    histogram17(values.data(), sz, counts);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(counts[1], 2u);
    EXPECT_EQ(counts[16], 11u);
}

TEST(JointHistogram17, SelfJointIsDiagonalAndPairsTranspose)
{
    const std::vector<float> a{1.2f, 3.4f, 3.9f, 0.0f, 16.5f, 7.0f};
    const std::vector<float> b{2.0f, 2.5f, 9.1f, 9.9f, 9.0f, -1.0f};
    const uint32_t sz = static_cast<uint32_t>(a.size());
    uint32_t counts[kBinCount] = {};
    histogram17(a.data(), sz, counts);

    JointHistogram self;
    std::fill(std::begin(self._cells), std::end(self._cells), 5.0f);  // must be cleared
    joint_histogram17(a.data(), a.data(), sz, &self);
    for (uint32_t r = 0; r < kBinCount; ++r)
        for (uint32_t c = 0; c < kBinCount; ++c)
            EXPECT_EQ(self._cells[kBinCount * r + c], r == c ? float(counts[r]) : 0.0f) << r << "," << c;

    JointHistogram ab, ba;
    joint_histogram17(a.data(), b.data(), sz, &ab);
    joint_histogram17(b.data(), a.data(), sz, &ba);
    for (uint32_t r = 0; r < kBinCount; ++r)
        for (uint32_t c = 0; c < kBinCount; ++c) EXPECT_EQ(ab._cells[kBinCount * r + c], ba._cells[kBinCount * c + r]);
    EXPECT_EQ(ab._cells[kBinCount * 3 + 9], 1.0f);
}

TEST(ComputeGeneHistogram, CountsTheGenesOwnValues)
{
    OwnedTable table({{"g", "n", {1.0f, 2.5f, std::nanf(""), 2.0f}}}, {"a", "b", "c", "d"});
    GeneHistogram h{};
    compute_gene_histogram(&h, &table.get()[0]);
    EXPECT_NE(h._calc, 0);
    EXPECT_EQ(h._gene, &table.get()[0]);
    EXPECT_EQ(h._hist[0], 1u);
    EXPECT_EQ(h._hist[1], 1u);
    EXPECT_EQ(h._hist[2], 2u);
}

TEST(HistogramDeathTest, PreconditionsNameTheirExpression)
{
    const float values[] = {1.0f};
    const uint32_t one = 1, none = 0;
    uint32_t counts[kBinCount] = {};
    JointHistogram joint;
    EXPECT_DEATH(histogram17(values, one, nullptr), assertion_report("0 != pd", kUnit));
    EXPECT_DEATH(histogram17(nullptr, one, counts), assertion_report("(0 != dt) && (0 < sz)", kUnit));
    EXPECT_DEATH(histogram17(values, none, counts), assertion_report("(0 != dt) && (0 < sz)", kUnit));
    counts[0] = 1;
    EXPECT_DEATH(histogram17(values, one, counts), assertion_report("0 == *pd", kUnit));

    const std::string joint_report = assertion_report("(0 != dt1) && (0 != dt2) && (0 < sz)", kUnit);
    EXPECT_DEATH(joint_histogram17(values, values, one, nullptr), assertion_report("0 != pd", kUnit));
    EXPECT_DEATH(joint_histogram17(nullptr, values, one, &joint), joint_report);
    EXPECT_DEATH(joint_histogram17(values, nullptr, one, &joint), joint_report);
    EXPECT_DEATH(joint_histogram17(values, values, none, &joint), joint_report);

    OwnedTable no_columns({{"g", "n", {}}}, {});
    GeneHistogram h{};
    EXPECT_DEATH(compute_gene_histogram(&h, &no_columns.get()[0]), assertion_report("(0 != dt) && (0 < sz)", kUnit));
    OwnedTable one_value({{"g", "n", {1.0f}}}, {"a"});
    h._hist[0] = 2;
    EXPECT_DEATH(compute_gene_histogram(&h, &one_value.get()[0]), assertion_report("0 == *pd", kUnit));
}

}  // namespace
