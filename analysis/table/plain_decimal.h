// The common value field, a short plain decimal number, read in a few word
// operations with exactly the result of static_cast<float>(atof(field)).
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_words.h"

// 10^0 to 10^22, each exact as a double.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// One IEEE operation on two exact doubles is rounded correctly only when
// double arithmetic is not carried out in a wider format.
inline constexpr bool kDoubleArithmeticIsExact = FLT_EVAL_METHOD == 0;

// Nonzero bits in every byte of the eight that is not a digit (and maybe in
// the bytes after it, never in a digit before the first that is not).
inline uint64_t non_digit_bytes(uint64_t bytes)
{
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
    constexpr uint64_t kThree = 0x3030303030303030;
    // A byte above 0xF9 carries into the next one: that only spoils bytes
    // after the first non-digit.
    return ((bytes & kHigh) ^ kThree) | (((bytes + 0x0606060606060606) & kHigh) ^ kThree);
}

// How many of the eight bytes, from the first, are digits.
inline unsigned leading_digits(uint64_t bytes)
{
    const uint64_t not_digit = non_digit_bytes(bytes);
    return not_digit == 0 ? 8 : first_byte(not_digit);
}

// The value of the first `count` (1 to 8) bytes, all digits.
inline uint64_t digits_value(uint64_t bytes, unsigned count)
{
    bytes = (bytes & 0x0F0F0F0F0F0F0F0F) << (8 * (8 - count));  // leading zeros in front
    bytes = (bytes * 2561) >> 8;
    bytes = ((bytes & 0x00FF00FF00FF00FF) * 6553601) >> 16;
    return ((bytes & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

// mantissa / 10^fraction rounded to the nearest double, then to the nearest
// float, as atof and the cast do: exact for a mantissa below 2^53.
inline float decimal_float(uint64_t mantissa, unsigned fraction, bool negative)
{
    const float magnitude = static_cast<float>(static_cast<double>(mantissa) / kExactPowersOfTen[fraction]);
    // The sign is set without a branch, which mixed signs would mispredict.
    uint32_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits |= static_cast<uint32_t>(negative) << 31;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads [field, end) when it is [+-]d{0,8}[.d{0,8}] with at least one digit
// (8 bytes past end must be readable): true and the value; false for anything
// else, which is then left to the general conversion.
inline bool read_plain_decimal(const char* field, const char* end, float& value)
{
    if (!kWordsAreLittleEndian || !kDoubleArithmeticIsExact) return false;
    const char* p = field;
    const bool negative = *p == '-';
    p += *p == '-' || *p == '+';
    const size_t length = static_cast<size_t>(end - p);
    if (length == 0) return false;
    if (length <= 8) {
        uint64_t bytes = load_eight(p);
        const uint64_t others = non_digit_bytes(bytes) & (~uint64_t{0} >> (64 - 8 * length));
        unsigned digits = static_cast<unsigned>(length);
        unsigned fraction = 0;
        if (others != 0) {
            // One point and nothing else; close the gap it leaves.
            const unsigned point = first_byte(others);
            if (p[point] != '.' || (others >> (8 * point) >> 8) != 0 || length == 1) return false;
            const uint64_t before = (uint64_t{1} << (8 * point)) - 1;
            bytes = (bytes & before) | ((bytes >> 8) & ~before);
            fraction = --digits - point;
        }
        value = decimal_float(digits_value(bytes, digits), fraction, negative);
        return true;
    }
    const uint64_t whole_bytes = load_eight(p);
    const unsigned whole = leading_digits(whole_bytes);
    if (whole == 8 || p[whole] != '.') return false;
    const uint64_t fraction_bytes = load_eight(p + whole + 1);
    const unsigned fraction = leading_digits(fraction_bytes);
    if (fraction == 8 || p + whole + 1 + fraction != end) return false;
    // 9 to 16 digits: the mantissa stays below 2^53.
    uint64_t mantissa = whole > 0 ? digits_value(whole_bytes, whole) : 0;
    constexpr uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    mantissa = mantissa * kScale[fraction] + (fraction > 0 ? digits_value(fraction_bytes, fraction) : 0);
    value = decimal_float(mantissa, fraction, negative);
    return true;
}
