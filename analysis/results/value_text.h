// The text of one expression value in the filtered table.
#pragma once

#include <cstddef>

// Room that one value's text needs, terminating NUL included.
constexpr size_t kValueTextRoom = 32;

// Writes "%lg" of value widened to double at out (kValueTextRoom characters
// of room, no NUL written) and returns the end of the text.
char* format_value(char* out, float value);
