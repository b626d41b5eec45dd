#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "p_libadvdata.h"

namespace {

const float nan_ = std::numeric_limits<float>::quiet_NaN();
const float inf_ = std::numeric_limits<float>::infinity();

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

std::vector<float> points(const ValueRange& r) { return {r._pts, r._pts + r._pn}; }

struct RangeCase {
    float start, stop;
    uint32_t pn;
    float step;
    std::vector<float> points;
};

TEST(ValueRange, GridPointsAndStep)
{
    const RangeCase cases[] = {
        {0, 1, 5, 0.25f, {0, 0.25f, 0.5f, 0.75f, 1}},
        {0, 1, 2, 1, {0, 1}},
        {0, 1, 1, inf_, {1}},  // the single point is the stop
        {2, 2, 3, 0, {2, 2, 2}},
        {2, 2, 1, nan_, {2}},
        {-1, 1, 3, 1, {-1, 0, 1}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.stop << ", " << c.pn << " points");
        const ValueRange r(c.start, c.stop, c.pn);
        EXPECT_EQ(r._str, c.start);
        EXPECT_EQ(r._stp, c.stop);
        EXPECT_EQ(r._pn, c.pn);
        if (std::isnan(c.step))
            EXPECT_TRUE(std::isnan(r._step));
        else
            EXPECT_EQ(r._step, c.step);
        EXPECT_EQ(points(r), c.points);
    }
}

TEST(ValueRange, InnerPointsAccumulateAndTheLastIsTheStop)
{
    const ValueRange r(0, 1, 11);
    EXPECT_EQ(r._step, 0.1f);
    float accumulated = 0;
    for (uint32_t k = 1; k < 10; ++k) {
        accumulated += 0.1f;
        EXPECT_EQ(bits(r._pts[k]), bits(accumulated)) << "point " << k;
    }
    EXPECT_NE(accumulated + 0.1f, 1.0f);  // the sum would have missed the stop
    EXPECT_EQ(r._pts[10], 1.0f);
}

TEST(ValueRange, CopyIsDeep)
{
    const ValueRange original(0, 1, 5);
    ValueRange copy(original);
    EXPECT_NE(copy._pts, original._pts);
    EXPECT_EQ(points(copy), points(original));
    EXPECT_EQ(copy._str, original._str);
    EXPECT_EQ(copy._stp, original._stp);
    EXPECT_EQ(copy._step, original._step);
    EXPECT_EQ(copy._pn, original._pn);
    copy._pts[2] = 42;
    EXPECT_EQ(original._pts[2], 0.5f);
}

TEST(ValueRangeDeathTest, ConstructionPreconditions)
{
    EXPECT_DEATH(ValueRange(1, 0, 3), "_stp >= _str, file p_libadvdata");
    EXPECT_DEATH(ValueRange(0, nan_, 3), "_stp >= _str, file p_libadvdata");
    EXPECT_DEATH(ValueRange(0, 1, 0), "pn > 0, file p_libadvdata");
    EXPECT_DEATH(ValueRange(1, 0, 0), "pn > 0, file p_libadvdata");  // checked first
}

std::vector<uint32_t> histogram(const std::vector<float>& values, const ValueRange& range)
{
    uint32_t* counts = nullptr;
    const auto sz = static_cast<uint32_t>(values.size());
    range_histogram(values.data(), sz, &range, &counts);
    std::vector<uint32_t> out(counts, counts + range._pn);
    delete[] counts;
    return out;
}

TEST(RangeHistogram, BinsOfTheFivePointRange)
{
    // 0.75 is _stp - _step and goes to the last bin: bin 3 stays empty.
    const ValueRange r(0, 1, 5);
    EXPECT_EQ(histogram({-1, 0, 0.1f, 0.3f, 0.5f, 0.74f, 0.75f, 0.9f, 5, nan_}, r),
              (std::vector<uint32_t>{4, 1, 2, 0, 3}));
    EXPECT_EQ(histogram({-inf_, inf_, 0.25f, 0.2499f}, r), (std::vector<uint32_t>{2, 1, 0, 0, 1}));
}

TEST(RangeHistogram, SmallAndDegenerateRanges)
{
    const float below_half = std::nextafter(0.5f, 0.0f);
    EXPECT_EQ(histogram({0.2f, below_half, 0.5f, 1}, ValueRange(0, 1, 3)), (std::vector<uint32_t>{2, 0, 2}));
    EXPECT_EQ(histogram({0, 0.01f, -5, 7}, ValueRange(0, 1, 2)), (std::vector<uint32_t>{2, 2}));
    // One point: step +infinity, or NaN when start equals stop.
    EXPECT_EQ(histogram({-1, 0.5f, 2, nan_}, ValueRange(0, 1, 1)), (std::vector<uint32_t>{4}));
    EXPECT_EQ(histogram({1, 2, 3, nan_}, ValueRange(2, 2, 1)), (std::vector<uint32_t>{4}));
    // Step 0: above the start is the last bin.
    EXPECT_EQ(histogram({1, 2, 3, inf_, nan_}, ValueRange(2, 2, 3)), (std::vector<uint32_t>{3, 0, 2}));
}

TEST(RangeHistogramDeathTest, Preconditions)
{
    const ValueRange r(0, 1, 5);
    const float values[] = {0.5f};
    const uint32_t one = 1, zero = 0;
    uint32_t* counts = nullptr;
    uint32_t existing = 0;
    uint32_t* taken = &existing;
    EXPECT_DEATH(range_histogram(nullptr, zero, nullptr, nullptr), "0 != pd, file p_libadvdata");
    EXPECT_DEATH(range_histogram(values, zero, &r, &counts),
                 "\\(0 != dt\\) && \\(0 < sz\\), file p_libadvdata");
    EXPECT_DEATH(range_histogram(nullptr, one, &r, &counts),
                 "\\(0 != dt\\) && \\(0 < sz\\), file p_libadvdata");
    EXPECT_DEATH(range_histogram(values, one, nullptr, &taken), "0 != rn, file p_libadvdata");
    EXPECT_DEATH(range_histogram(values, one, &r, &taken), "0 == \\*pd, file p_libadvdata");
}

}  // namespace
