// Exact comparisons of parsed values with what atof gives.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

inline uint32_t bits_of(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What the reader must store for a present value field.
inline float atof_float(const std::string& text) { return static_cast<float>(std::atof(text.c_str())); }
