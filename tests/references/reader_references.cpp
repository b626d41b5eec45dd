#include "reader_references.h"

bool read_short_decimal_bytewise(const char* field, const char* stop, ShortDecimal& out)
{
    const char* p = field;
    const bool negative = p < stop && *p == '-';
    if (p < stop && (*p == '-' || *p == '+')) ++p;
    if (stop - p > 8) return false;
    int32_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    for (; p < stop; ++p) {
        if (*p == '.' && !point) {
            point = true;
        } else if (*p >= '0' && *p <= '9') {
            mantissa = mantissa * 10 + (*p - '0');
            fraction += point;
            ++digits;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    out.mantissa = mantissa;
    out.divisor = kSignedPowersOfTen[negative][fraction];
    return true;
}

size_t find_tabs_bytewise(const char* begin, const char* end, const char** tabs, size_t max)
{
    size_t found = 0;
    for (const char* p = begin; p < end && found < max; ++p)
        if (*p == '\t') tabs[found++] = p;
    return found;
}
