#include "value_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

constexpr int kPrecision = 6;  // "%lg"

// "%lg" of a normal float from its shortest round-trip digits, when those
// are at most six: the float lies within 2^-24 of their value (relatively),
// and six significant digits are spaced more than 10^-6 apart, so rounding
// the float to six digits gives those digits back, with no tie to break.
// Null when the value takes the general path.
char* format_short_float(char* out, float value)
{
    if (!std::isnormal(value)) return nullptr;  // zero, subnormal, infinite or NaN
    char shortest[32];
    const std::to_chars_result made = std::to_chars(shortest, shortest + sizeof shortest, value);
    if (made.ec != std::errc{}) return nullptr;
    // The text as sign, digits and the place of the decimal point: its value
    // is 0.d1d2... x 10^point.
    const char* p = shortest;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[32];
    int count = 0, point = 0;
    bool after_point = false;
    for (; p < made.ptr && *p != 'e'; ++p) {
        if (*p == '.') {
            after_point = true;
            continue;
        }
        digits[count++] = *p;
        if (!after_point) ++point;
    }
    if (p < made.ptr) {
        ++p;
        const bool below = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        int exponent = 0;
        if (std::from_chars(p, made.ptr, exponent).ec != std::errc{}) return nullptr;
        point += below ? -exponent : exponent;
    }
    int first = 0;
    while (first < count && digits[first] == '0') ++first;
    int last = count;
    while (last > first && digits[last - 1] == '0') --last;
    const int significant = last - first;
    if (significant == 0 || significant > kPrecision) return nullptr;
    point -= first;
    const int X = point - 1;  // the decimal exponent of the first digit
    char* at = out;
    if (negative) *at++ = '-';
    const char* d = digits + first;
    if (X < -4 || X >= kPrecision) {
        *at++ = d[0];
        if (significant > 1) {
            *at++ = '.';
            for (int k = 1; k < significant; ++k) *at++ = d[k];
        }
        *at++ = 'e';
        *at++ = X < 0 ? '-' : '+';
        const int magnitude = X < 0 ? -X : X;
        if (magnitude >= 100) *at++ = static_cast<char>('0' + magnitude / 100);
        *at++ = static_cast<char>('0' + magnitude / 10 % 10);
        *at++ = static_cast<char>('0' + magnitude % 10);
    } else if (X >= 0) {
        for (int k = 0; k <= X; ++k) *at++ = k < significant ? d[k] : '0';
        if (significant > X + 1) {
            *at++ = '.';
            for (int k = X + 1; k < significant; ++k) *at++ = d[k];
        }
    } else {
        *at++ = '0';
        *at++ = '.';
        for (int k = 0; k < -X - 1; ++k) *at++ = '0';
        for (int k = 0; k < significant; ++k) *at++ = d[k];
    }
    return at;
}

}  // namespace

// std::to_chars with general format and a precision behaves like printf's
// "%.*g" in the C locale, so "%lg" is the precision 6. It is several times
// slower than the shortest form, which gives the same text for most values.
char* format_value(char* out, float value)
{
    if (char* end = format_short_float(out, value)) return end;
    return std::to_chars(out, out + kValueTextRoom, static_cast<double>(value), std::chars_format::general, kPrecision)
        .ptr;
}
