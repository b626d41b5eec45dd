#include "decimal_value.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <locale.h>
#endif

#include "plain_decimal.h"

namespace {

constexpr int64_t kLargestExactPower = 22;
constexpr uint64_t kLargestExactMantissa = uint64_t{1} << 53;
constexpr int kMantissaDigits = 19;  // 10^19 - 1 still fits 64 bits
constexpr int kExponentCap = 100000;

inline bool is_digit(char ch) { return static_cast<unsigned char>(ch - '0') < 10; }

double strtod_c_locale(const char* text)
{
#if defined(__GLIBC__)
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (c_locale != locale_t{}) return strtod_l(text, nullptr, c_locale);
#endif
    return std::strtod(text, nullptr);
}

}  // namespace

DecimalPrefix scan_decimal(const char* text)
{
    DecimalPrefix result{text, false, false, 0.0f};
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;

    uint64_t mantissa = 0;
    int digits = 0;     // significant digits held in mantissa
    int64_t scale = 0;  // the number is mantissa x 10^scale
    bool dropped = false;
    const char* const whole = p;
    for (; is_digit(*p); ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (digits == kMantissaDigits) {
            dropped = true;
        } else if (digits > 0 || digit != 0) {
            mantissa = mantissa * 10 + digit;
            ++digits;
        }
    }
    bool any_digit = p != whole;
    if (p - whole == 1 && *whole == '0' && (*p == 'x' || *p == 'X')) return result;
    if (*p == '.') {
        const char* const fraction = ++p;
        for (; is_digit(*p); ++p) {
            const unsigned digit = static_cast<unsigned>(*p - '0');
            if (digits == kMantissaDigits) {
                dropped = true;
                continue;
            }
            if (digits > 0 || digit != 0) {
                mantissa = mantissa * 10 + digit;
                ++digits;
            }
            --scale;
        }
        any_digit = any_digit || p != fraction;
    }
    if (!any_digit) return result;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        const bool exponent_negative = *q == '-';
        if (*q == '-' || *q == '+') ++q;
        if (is_digit(*q)) {
            int exponent = 0;
            for (; is_digit(*q); ++q)
                if (exponent < kExponentCap) exponent = exponent * 10 + (*q - '0');
            scale += exponent_negative ? -exponent : exponent;
            p = q;
        }
    }
    result.end = p;
    result.nonzero = digits > 0;
    if (dropped || !kDoubleArithmeticIsExact) return result;
    if (mantissa == 0) {
        result.value = negative ? -0.0f : 0.0f;
        result.exact = true;
        return result;
    }
    if (mantissa > kLargestExactMantissa || scale < -kLargestExactPower || scale > kLargestExactPower) return result;
    double value = static_cast<double>(mantissa);
    value = scale < 0 ? value / kExactPowersOfTen[-scale] : value * kExactPowersOfTen[scale];
    result.value = static_cast<float>(negative ? -value : value);
    result.exact = true;
    return result;
}

FieldValue read_value_field(char* field, char* end)
{
    FieldValue read{0.0f, true};
    if (read_plain_decimal(field, end, read.value)) return read;
    const DecimalPrefix prefix = scan_decimal(field);
    read.value = prefix.value;
    if (!prefix.exact) {
        const char saved = *end;
        *end = '\0';
        read.value = static_cast<float>(strtod_c_locale(field));
        *end = saved;
    }
    const bool fills_field = prefix.end != field && prefix.end == end;
    read.plain = fills_field && std::isfinite(read.value) && !(read.value == 0.0f && prefix.nonzero);
    return read;
}
