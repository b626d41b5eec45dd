#include "value_text.h"

#include <charconv>

// std::to_chars with general format and a precision behaves like printf's
// "%.*g" in the C locale, so "%lg" is the precision 6.
char* format_value(char* out, float value)
{
    return std::to_chars(out, out + kValueTextRoom, static_cast<double>(value), std::chars_format::general, 6).ptr;
}
