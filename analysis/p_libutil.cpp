#include "p_libutil.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "always_assert.h"

#define REQUIRE(expression) ALWAYS_ASSERT_TEXT("p_libutil", expression, #expression)

// Constant-initialised, so they hold their values before any dynamic
// initialiser (the reader included) can read them.
constinit float float_inf = std::bit_cast<float>(uint32_t{0x7F800000u});
constinit float float_nan = std::bit_cast<float>(uint32_t{0x7FC00000u});

namespace {

long double extended_sum(const float* d, uint32_t sz)
{
    long double sum = d[0];
    for (uint32_t k = 1; k < sz; ++k) sum += d[k];
    return sum;
}

// Single-precision sum of the finite elements; count receives their number.
float finite_accumulate(const float* d, uint32_t sz, uint32_t& count)
{
    count = 0;
    float sum = 0.0f;
    for (uint32_t k = 0; k < sz; ++k) {
        if (!std::isfinite(d[k])) continue;
        sum += d[k];
        ++count;
    }
    return sum;
}

uint32_t load_bits(const float* p)
{
    uint32_t bits;
    std::memcpy(&bits, p, sizeof bits);
    return bits;
}

bool finite_bits(uint32_t bits) { return (bits & 0x7F800000u) != 0x7F800000u; }

// Swaps through integers so that no NaN passes a floating-point register.
void swap_bits(float* a, float* b)
{
    const uint32_t x = load_bits(a);
    const uint32_t y = load_bits(b);
    std::memcpy(a, &y, sizeof y);
    std::memcpy(b, &x, sizeof x);
}

}  // namespace

float array_sum(const float* d, const uint32_t& sz)
{
    REQUIRE(0 != d);
    REQUIRE(0 != sz);
    return static_cast<float>(extended_sum(d, sz));
}

float array_mean(const float* d, const uint32_t& sz)
{
    REQUIRE(0 != d);
    REQUIRE(0 != sz);
    return static_cast<float>(extended_sum(d, sz) / sz);
}

float array_variance(const float* d, const uint32_t& sz)
{
    REQUIRE(0 != d);
    REQUIRE(0 != sz);
    if (sz == 1) return float_inf;
    const long double mean = extended_sum(d, sz) / sz;
    long double squares = 0.0L;
    for (uint32_t k = 0; k < sz; ++k) {
        const long double diff = d[k] - mean;
        squares += diff * diff;
    }
    return static_cast<float>(squares / (sz - 1));
}

float array_sd(const float* d, const uint32_t& sz)
{
    REQUIRE(0 != d);
    REQUIRE(0 != sz);
    if (sz == 1) return float_inf;
    return std::sqrt(array_variance(d, sz));
}

float finite_sum(const float* d, const uint32_t& sz)
{
    REQUIRE(0 != d);
    if (sz == 0) return float_nan;
    uint32_t count;
    return finite_accumulate(d, sz, count);
}

float finite_mean(const float* d, const uint32_t& sz, uint32_t& count)
{
    REQUIRE(0 != d);
    if (sz == 0) return float_nan;
    const float sum = finite_accumulate(d, sz, count);
    if (count == 0) return float_inf;
    return static_cast<float>(static_cast<long double>(sum) / count);
}

float finite_variance(const float* d, const uint32_t& sz, uint32_t& count)
{
    REQUIRE(0 != d);
    if (sz <= 1) return float_inf;
    const float sum = finite_accumulate(d, sz, count);
    if (count == 0) return float_inf;
    const float mean = static_cast<float>(static_cast<long double>(sum) / count);
    if (count == 1) return float_inf;
    float squares = 0.0f;
    for (uint32_t k = 0; k < sz; ++k) {
        if (!std::isfinite(d[k])) continue;
        const long double diff = static_cast<long double>(d[k]) - mean;
        squares = static_cast<float>(squares + diff * diff);
    }
    return static_cast<float>(static_cast<long double>(squares) / (count - 1));
}

float finite_sd(const float* d, const uint32_t& sz, uint32_t& count)
{
    REQUIRE(0 != d);
    if (sz <= 1) return float_inf;
    const float variance = finite_variance(d, sz, count);
    if (!std::isfinite(variance)) return float_inf;
    return std::sqrt(variance);
}

void sort_finite(float* d, const uint32_t& sz)
{
    // Non-finite elements collect behind `end`, the last one found staying last.
    uint32_t end = sz;
    for (uint32_t r = sz; r-- > 0;) {
        if (finite_bits(load_bits(d + r))) continue;
        --end;
        swap_bits(d + r, d + end);
    }
    if (end > 0) std::sort(d, d + end);
}
