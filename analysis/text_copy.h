// Owned copies of texts, released with delete[].
#pragma once

#include <cstddef>
#include <cstring>

// A NUL-terminated copy of the first `length` characters of text.
inline char* copy_text(const char* text, size_t length)
{
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// A copy of the NUL-terminated text.
inline char* copy_text(const char* text) { return copy_text(text, std::strlen(text)); }
