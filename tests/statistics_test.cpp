#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "p_libutil.h"

namespace {

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

const float nan_ = std::numeric_limits<float>::quiet_NaN();
const float inf_ = std::numeric_limits<float>::infinity();

// Read during this file's dynamic initialisation, which may run before
// p_libutil's: the constants must already hold their values then.
const uint32_t nan_bits_at_startup = bits(float_nan);
const uint32_t inf_bits_at_startup = bits(float_inf);

TEST(FloatConstants, HaveTheirBitPatternsBeforeMain)
{
    EXPECT_EQ(nan_bits_at_startup, 0x7FC00000u);
    EXPECT_EQ(inf_bits_at_startup, 0x7F800000u);
    EXPECT_EQ(bits(float_nan), 0x7FC00000u);
    EXPECT_EQ(bits(float_inf), 0x7F800000u);
}

TEST(ArrayStatistics, SumMeanVarianceAndSd)
{
    const float three[] = {1, 2, 3};
    const uint32_t n3 = 3;
    EXPECT_EQ(array_sum(three, n3), 6.0f);
    EXPECT_EQ(array_mean(three, n3), 2.0f);

    const float four[] = {1, 2, 3, 4};
    const uint32_t n4 = 4;
    EXPECT_EQ(array_variance(four, n4), 5.0f / 3.0f);
    EXPECT_EQ(array_sd(four, n4), std::sqrt(5.0f / 3.0f));
}

TEST(ArrayStatistics, AccumulateInExtendedPrecision)
{
    // Each + 1 alone would be lost against 2^24 in single precision.
    const float d[] = {16777216.0f, 1, 1, 1, 1};
    const uint32_t n = 5;
    EXPECT_EQ(array_sum(d, n), 16777220.0f);
    EXPECT_EQ(array_mean(d, n), 16777220.0f / 5);
    // The finite kind keeps a single-precision accumulator.
    EXPECT_EQ(finite_sum(d, n), 16777216.0f);
}

TEST(ArrayStatistics, SingleElementAndNonFiniteElements)
{
    const float one[] = {-2.5f};
    const uint32_t n1 = 1;
    EXPECT_EQ(array_sum(one, n1), -2.5f);
    EXPECT_EQ(array_mean(one, n1), -2.5f);
    EXPECT_EQ(bits(array_variance(one, n1)), bits(float_inf));
    EXPECT_EQ(bits(array_sd(one, n1)), bits(float_inf));

    const float with_nan[] = {1, nan_, 2};
    const uint32_t n3 = 3;
    EXPECT_TRUE(std::isnan(array_sum(with_nan, n3)));
    EXPECT_TRUE(std::isnan(array_mean(with_nan, n3)));
    EXPECT_TRUE(std::isnan(array_sd(with_nan, n3)));

    const float with_inf[] = {1, inf_, 2};
    EXPECT_EQ(array_sum(with_inf, n3), inf_);
    EXPECT_EQ(array_mean(with_inf, n3), inf_);
    EXPECT_TRUE(std::isnan(array_variance(with_inf, n3)));
    EXPECT_TRUE(std::isnan(array_sd(with_inf, n3)));
}

// Out-count value that marks "left untouched".
constexpr uint32_t kUntouched = 777;

struct FiniteCase {
    const char* name;
    std::vector<float> d;
    float sum;
    float mean;
    uint32_t mean_count;
    float variance;
    uint32_t variance_count;
    float sd;
};

TEST(FiniteStatistics, EmptyFewAndNonFiniteInputs)
{
    const FiniteCase cases[] = {
        {"empty", {}, float_nan, float_nan, kUntouched, float_inf, kUntouched, float_inf},
        {"one finite", {5}, 5, 5, 1, float_inf, kUntouched, float_inf},
        {"one non-finite", {nan_}, 0, float_inf, 0, float_inf, kUntouched, float_inf},
        {"no finite", {nan_, inf_, -inf_}, 0, float_inf, 0, float_inf, 0, float_inf},
        {"one finite of several", {1, nan_}, 1, 1, 1, float_inf, 1, float_inf},
        {"skips non-finite", {nan_, 1, 3, inf_}, 4, 2, 2, 2, 2, std::sqrt(2.0f)},
        {"sample variance", {1, 2, 3, 4, nan_}, 10, 2.5f, 4, 5.0f / 3.0f, 4, std::sqrt(5.0f / 3.0f)},
        {"sample sd", {2, 4, 4, 4, 5, 5, 7, 9}, 40, 5, 8, 32.0f / 7.0f, 8, std::sqrt(32.0f / 7.0f)},
    };
    for (const FiniteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const float* d = c.d.empty() ? &float_nan : c.d.data();  // never null
        const auto sz = static_cast<uint32_t>(c.d.size());
        EXPECT_EQ(bits(finite_sum(d, sz)), bits(c.sum));

        uint32_t count = kUntouched;
        EXPECT_EQ(bits(finite_mean(d, sz, count)), bits(c.mean));
        EXPECT_EQ(count, c.mean_count);

        count = kUntouched;
        EXPECT_EQ(bits(finite_variance(d, sz, count)), bits(c.variance));
        EXPECT_EQ(count, c.variance_count);

        count = kUntouched;
        EXPECT_EQ(bits(finite_sd(d, sz, count)), bits(c.sd));
        EXPECT_EQ(count, c.variance_count);
    }
}

TEST(FiniteStatistics, OverflowedVarianceGivesInfiniteSd)
{
    const float d[] = {-3e38f, 3e38f};
    const uint32_t n = 2;
    uint32_t count = 0;
    EXPECT_EQ(finite_sd(d, n, count), inf_);
    EXPECT_EQ(count, 2u);
}

TEST(StatisticsDeathTest, PreconditionsStopWithTheirExpression)
{
    const float d[] = {1, 2};
    const uint32_t zero = 0, two = 2;
    uint32_t count = 0;
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { array_sum(nullptr, two); }, "0 != d, file p_libutil"},
        {[&] { array_sum(nullptr, zero); }, "0 != d, file p_libutil"},
        {[&] { array_sum(d, zero); }, "0 != sz, file p_libutil"},
        {[&] { array_mean(nullptr, two); }, "0 != d, file p_libutil"},
        {[&] { array_mean(d, zero); }, "0 != sz, file p_libutil"},
        {[&] { array_variance(nullptr, two); }, "0 != d, file p_libutil"},
        {[&] { array_variance(d, zero); }, "0 != sz, file p_libutil"},
        {[&] { array_sd(nullptr, two); }, "0 != d, file p_libutil"},
        {[&] { array_sd(d, zero); }, "0 != sz, file p_libutil"},
        {[&] { finite_sum(nullptr, zero); }, "0 != d, file p_libutil"},
        {[&] { finite_mean(nullptr, zero, count); }, "0 != d, file p_libutil"},
        {[&] { finite_variance(nullptr, zero, count); }, "0 != d, file p_libutil"},
        {[&] { finite_sd(nullptr, zero, count); }, "0 != d, file p_libutil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_DEATH(c.call(), c.message);
    }
}

std::vector<uint32_t> to_bits(const std::vector<float>& d)
{
    std::vector<uint32_t> out(d.size());
    std::memcpy(out.data(), d.data(), d.size() * sizeof(float));
    return out;
}

std::vector<float> from_bit_list(const std::vector<uint32_t>& b)
{
    std::vector<float> out(b.size());
    std::memcpy(out.data(), b.data(), b.size() * sizeof(float));
    return out;
}

void sort(std::vector<float>& d)
{
    const auto sz = static_cast<uint32_t>(d.size());
    sort_finite(d.data(), sz);
}

TEST(SortFinite, SortsFiniteAheadOfNonFinite)
{
    std::vector<float> d = {3, nan_, 1, inf_, 2};
    sort(d);
    EXPECT_EQ(to_bits(d), to_bits({1, 2, 3, nan_, inf_}));

    std::vector<float> none_finite = {nan_, -inf_, nan_};
    const std::vector<uint32_t> before = to_bits(none_finite);
    sort(none_finite);
    EXPECT_EQ(to_bits(none_finite), before);

    sort_finite(nullptr, 0);  // touches nothing
}

TEST(SortFinite, KeepsNaNPayloadsSignsAndOrder)
{
    // Negative NaN with payload, signalling NaN, -infinity, NaN with payload.
    const std::vector<uint32_t> odd = {0xFFC12345u, 0x7F800001u, 0xFF800000u, 0x7FD00042u};
    std::vector<float> d = from_bit_list({0x40400000u /* 3 */, odd[0], 0x80000000u /* -0 */, odd[1],
                                          0x00000001u /* smallest subnormal */, odd[2],
                                          0xBF800000u /* -1 */, odd[3]});
    sort(d);
    const std::vector<uint32_t> got = to_bits(d);
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + 4, got.end()), odd);
    EXPECT_EQ(got[0], 0xBF800000u);
    EXPECT_EQ(got[1] & 0x7FFFFFFFu, 0u);  // -0 (either order with nothing else)
    EXPECT_EQ(got[2], 0x00000001u);
    EXPECT_EQ(got[3], 0x40400000u);
}

TEST(SortFinite, MatchesStablePartitionAndSortOnRandomInput)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<uint32_t> any_bits;
    std::uniform_int_distribution<int> kind(0, 3);
    for (uint32_t size : {1u, 2u, 7u, 64u, 1000u}) {
        std::vector<uint32_t> input(size);
        for (uint32_t& b : input)  // a quarter non-finite, payloads random
            b = kind(random) == 0 ? (any_bits(random) | 0x7F800000u) : (any_bits(random) & 0xBFFFFFFFu);
        std::vector<float> d = from_bit_list(input);
        sort(d);

        std::vector<uint32_t> expected = input;
        auto finite_end = std::stable_partition(expected.begin(), expected.end(), [](uint32_t b) {
            return (b & 0x7F800000u) != 0x7F800000u;
        });
        std::vector<float> finite = from_bit_list({expected.begin(), finite_end});
        std::sort(finite.begin(), finite.end());
        const std::vector<uint32_t> got = to_bits(d);
        const auto nfinite = static_cast<size_t>(finite_end - expected.begin());
        EXPECT_EQ(std::vector<uint32_t>(got.begin() + nfinite, got.end()),
                  std::vector<uint32_t>(finite_end, expected.end()));
        EXPECT_TRUE(std::is_sorted(d.begin(), d.begin() + nfinite));
        std::vector<float> got_finite(d.begin(), d.begin() + nfinite);
        EXPECT_EQ(got_finite, finite);
    }
}

}  // namespace
