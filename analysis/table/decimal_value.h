// Value fields read exactly as static_cast<float>(atof(field)) reads them.
#pragma once

struct FieldValue {
    float value;  // what static_cast<float>(atof(field)) gives
    bool plain;   // a decimal number fills the field and fits a float
};

// Reads the value field [field, end): *end is the tab or NUL that ends it and
// no tab or NUL stands before; nothing past *end is read. A decimal number,
// [+-](d+[.d*]|.d+)[(e|E)[+-]d+], or an infinity that fills the field is
// converted by fast_float; anything else (leading blanks, hexadecimal, NaNs,
// text after a number) goes to strtod in the "C" locale, on the field alone.
FieldValue read_value_field(char* field, char* end);
