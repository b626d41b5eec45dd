// The reader's word-at-a-time pieces, a byte at a time: the references the
// fast versions are tested against.
#pragma once

#include <cstddef>

#include "table/short_decimal.h"

// read_short_decimal, one byte after another.
bool read_short_decimal_bytewise(const char* field, const char* stop, ShortDecimal& out);

// find_tabs, one byte after another.
size_t find_tabs_bytewise(const char* begin, const char* end, const char** tabs, size_t max);
