// Owned copies of texts, released with delete[].
#pragma once

#include <cstring>

inline char* copy_text(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}
