// splitmix64: a small generator whose draws are the same on every processor
// and standard library, for the seeded shuffles and layouts of a run.
#pragma once

#include <cstdint>

// The next value of the sequence that `state` holds.
inline uint64_t splitmix64(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A number in [0, range), range below 2^32 (Lemire's method without its
// rare rejection step: the bias is below 2^-32 for the ranges met here).
inline uint32_t splitmix_below(uint64_t& state, uint32_t range)
{
    return static_cast<uint32_t>(((splitmix64(state) >> 32) * range) >> 32);
}
