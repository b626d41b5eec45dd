#include "decimal_value.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdlib>
#include <system_error>
#if defined(__GLIBC__)
#include <locale.h>
#endif

namespace {

double strtod_c_locale(const char* text)
{
#if defined(__GLIBC__)
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (c_locale != locale_t{}) return strtod_l(text, nullptr, c_locale);
#endif
    return std::strtod(text, nullptr);
}

// Whether the digits before the exponent of a decimal number are all zeros.
bool zero_digits(const char* field, const char* end)
{
    for (const char* p = field; p < end && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '1' && *p <= '9') return false;
    return true;
}

}  // namespace

FieldValue read_value_field(char* field, char* end)
{
    // fast_float takes no '+' in front, as std::from_chars does not.
    const char* const number = field + (*field == '+' && field[1] != '-' && field[1] != '+');
    double value = 0;
    const fast_float::from_chars_result read = fast_float::from_chars(number, end, value);
    // A NaN is left to strtod, which keeps the payload of nan(...) where it can.
    if (read.ec == std::errc() && read.ptr == end && !std::isnan(value)) {
        const float narrow = static_cast<float>(value);
        // Infinities fill the field too; they are not plain, nor are nonzero
        // numbers read as 0.
        const bool plain = std::isfinite(narrow) && (narrow != 0 || (value == 0 && zero_digits(field, end)));
        return FieldValue{narrow, plain};
    }
    const char saved = *end;
    *end = '\0';
    const float narrow = static_cast<float>(strtod_c_locale(field));
    *end = saved;
    return FieldValue{narrow, false};
}
