// The digits of the common value field, a decimal of at most eight digits,
// taken apart without branches so that the fields of a line overlap in the
// processor; the division that makes the value is left to the caller, who
// can do it for many fields at once.
#pragma once

#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "byte_words.h"

// One IEEE operation on two exact doubles is rounded correctly only when
// double arithmetic is not carried out in a wider format.
inline constexpr bool kDoubleArithmeticIsExact = FLT_EVAL_METHOD == 0;

// A short decimal as mantissa / divisor: the quotient, rounded to the nearest
// double and then to the nearest float, is static_cast<float>(atof(field)).
// The divisor carries the sign, so that "-0" gives -0.
struct ShortDecimal {
    int32_t mantissa;  // below 10^8
    double divisor;    // +-10^k, k = the digits after the point
};

// +-10^k for k from 0 to 15, each exact as a double; the second row is negative.
inline constexpr double kSignedPowersOfTen[2][16] = {
    {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15},
    {-1e0, -1e1, -1e2, -1e3, -1e4, -1e5, -1e6, -1e7, -1e8, -1e9, -1e10, -1e11, -1e12, -1e13, -1e14, -1e15}};

// The high bit of every byte that is not a digit, and no other bit.
inline uint64_t non_digit_high_bits(uint64_t bytes)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
    constexpr uint64_t kHigh = 0x8080808080808080;
    const uint64_t low = bytes & kLow7;
    const uint64_t from_zero = low + 0x5050505050505050;  // high bit set where low >= '0'
    const uint64_t above_nine = low + 0x4646464646464646;  // high bit set where low > '9'
    return (bytes | ~from_zero | above_nine) & kHigh;
}

// The value of the first `count` (1 to 8) bytes, all digits; other counts give
// some number.
inline uint32_t eight_digits_value(uint64_t bytes, size_t count)
{
    bytes = (bytes & 0x0F0F0F0F0F0F0F0F) << ((8 * (8 - count)) & 63);  // leading zeros in front
    bytes = (bytes * 2561) >> 8;
    bytes = ((bytes & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    return static_cast<uint32_t>(((bytes & 0x0000FFFF0000FFFF) * 42949672960001) >> 32);
}

// True when [field, stop) is an optional sign and then at most eight bytes,
// digits and at most one point, with at least one digit; the number is then
// in `out`. False for anything else (out then holds some mantissa and some
// nonzero divisor). Nine bytes past stop must be readable. Little-endian
// machines only.
inline bool read_short_decimal(const char* field, const char* stop, ShortDecimal& out)
{
    const uint64_t head = load_eight(field);
    const unsigned first = static_cast<unsigned>(head & 0xFF);
    const bool negative = first == '-';
    const size_t sign = negative | (first == '+');
    const uint64_t bytes = sign != 0 ? load_eight(field + 1) : head;
    const size_t length = static_cast<size_t>(stop - field) - sign;
    const uint64_t inside = ~uint64_t{0} >> ((64 - 8 * length) & 63);
    const uint64_t others = non_digit_high_bits(bytes) & inside;
    const uint64_t first_other = others & (~others + 1);
    const bool has_point = others != 0;
    const unsigned point = static_cast<unsigned>(std::countr_zero(others)) / 8;  // 8 without one
    const bool is_point = ((bytes >> ((8 * point) & 63)) & 0xFF) == '.';
    const size_t digits = length - has_point;
    // One non-digit at most, a point; 1 to 8 digits.
    const bool plain = (others == first_other) & (!has_point | is_point) & (digits - 1 < 8) & (length <= 8);
    const uint64_t before = (first_other >> 7) - 1;  // the bytes before the point, all without one
    const uint64_t joined = (bytes & before) | ((bytes >> 8) & ~before);
    const size_t fraction = has_point ? length - 1 - point : 0;
    out.mantissa = static_cast<int32_t>(eight_digits_value(joined, digits));
    out.divisor = kSignedPowersOfTen[negative][fraction & 15];
    return plain;
}
