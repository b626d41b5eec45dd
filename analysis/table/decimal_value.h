// Value fields read exactly as static_cast<float>(atof(field)) reads them,
// with an exact fast path for plain decimal numbers.
#pragma once

#include <cstddef>
#include <cstdint>

// The decimal number at the start of a text: [+-]digits[.digits][(e|E)[+-]digits],
// or [+-].digits[...]. Hexadecimal, infinities, NaNs and leading blanks are
// not decimal numbers here.
struct DecimalPrefix {
    const char* end;  // just past the number; the start of the text when there is none
    bool exact;       // value is the conversion; false when only strtod can tell
    bool nonzero;     // the number has a nonzero digit
    float value;      // the number rounded to the nearest double, then to the nearest float
};

// Scans the decimal number at the start of text, which must end in a
// character that cannot continue a number (a NUL or a tab will do). Exact when
// the significant digits fit 2^53 and the power of ten lies within 10^+-22.
DecimalPrefix scan_decimal(const char* text);

struct FieldValue {
    float value;  // what static_cast<float>(atof(field)) gives
    bool plain;   // a decimal number fills the field and fits a float
};

// Bytes after a field's end that read_value_field may read (and ignore).
constexpr size_t kValueReadAhead = 16;

// Reads the value field [field, end): *end is the tab or NUL that ends it, no
// tab or NUL stands before, and kValueReadAhead readable bytes follow. Short
// plain decimals go through read_plain_decimal, other decimals through
// scan_decimal; anything neither can convert goes to strtod in the "C"
// locale, on the field alone.
FieldValue read_value_field(char* field, char* end);
