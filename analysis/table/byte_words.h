// Eight bytes at a time: loads and per-byte tests on 64-bit words, first byte
// lowest (little-endian machines only; the callers keep a bytewise path).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

constexpr bool kWordsAreLittleEndian = std::endian::native == std::endian::little;

inline uint64_t load_eight(const char* p)
{
    uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return bytes;
}

// The high bit of every byte of `bytes` that equals `ch`, and no other bit.
inline uint64_t bytes_equal(uint64_t bytes, char ch)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
    const uint64_t differ = bytes ^ (0x0101010101010101 * static_cast<unsigned char>(ch));
    return ~(((differ & kLow7) + kLow7) | differ) & ~kLow7;
}
