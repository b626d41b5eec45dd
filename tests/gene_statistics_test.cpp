#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "p_libdata.h"
#include "p_libutil.h"
#include "test_support.h"

namespace {

const float nan_ = std::numeric_limits<float>::quiet_NaN();
const float inf_ = std::numeric_limits<float>::infinity();

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

TEST(GeneStatistics, MeanAndSdSkipMissingValues)
{
    RowTable t({{1, nan_, 3}, {nan_, nan_}});
    uint32_t count = 99;
    EXPECT_EQ(gene_mean(t.gene(0), count), 2.0f);
    EXPECT_EQ(count, 2u);
    count = 99;
    EXPECT_EQ(gene_sd(t.gene(0), count), std::sqrt(2.0f));
    EXPECT_EQ(count, 2u);

    count = 99;
    EXPECT_EQ(gene_mean(t.gene(1), count), inf_);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(gene_sd(t.gene(1), count), inf_);
    EXPECT_EQ(count, 0u);
}

TEST(GeneStatistics, TooFewColumnsLeaveTheCountAlone)
{
    float value = 4;
    GeneRecord none{};
    none._values = &value;  // _ncols 0
    GeneRecord one{};
    one._values = &value;
    one._ncols = 1;

    uint32_t count = 99;
    EXPECT_EQ(bits(gene_mean(&none, count)), bits(float_nan));
    EXPECT_EQ(bits(gene_sd(&none, count)), bits(float_inf));
    EXPECT_EQ(bits(gene_sd(&one, count)), bits(float_inf));
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(gene_mean(&one, count), 4.0f);
    EXPECT_EQ(count, 1u);
}

TEST(ColumnStatistics, UseTheFirstNGenesOfOneColumn)
{
    RowTable t({{0, 4}, {0, nan_}, {0, 6}, {0, 100}});
    const uint32_t column = 1;
    uint32_t n = 3;
    EXPECT_EQ(column_mean(t.table(), n, column), 5.0f);
    EXPECT_EQ(column_sd(t.table(), n, column), std::sqrt(2.0f));
    n = 4;
    EXPECT_EQ(column_mean(t.table(), n, column), 110.0f / 3.0f);
    n = 2;
    EXPECT_EQ(column_mean(t.table(), n, column), 4.0f);
    EXPECT_EQ(column_sd(t.table(), n, column), inf_);  // one finite value

    n = 1;
    EXPECT_EQ(column_sd(t.table(), n, column), inf_);
    n = 0;
    EXPECT_EQ(bits(column_mean(t.table(), n, column)), bits(float_nan));
    EXPECT_EQ(bits(column_sd(t.table(), n, column)), bits(float_inf));
}

TEST(GeneStatisticsDeathTest, NullGeneStops)
{
    uint32_t count = 0;
    EXPECT_DEATH(gene_mean(nullptr, count), "0 != g, file p_libdata");
    EXPECT_DEATH(gene_sd(nullptr, count), "0 != g, file p_libdata");
}

}  // namespace
