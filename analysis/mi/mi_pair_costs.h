// The rough costs behind the engine's choices of how to hold a gene (when the
// table is prepared) and how to count a pair (in the kernels), in units of one
// 64-bit word of bit-set intersection. Constants only: the kernels are
// compiled once per instruction set, and a function shared with them could be
// linked in its wider form into the plain build.
#pragma once

#include <cstdint>

// A step of an exception walk: a random read and a dependent increment.
constexpr uint64_t kMiWalkStepCost = 6;

// Up to this many words (4,096 samples) a gene's bit sets stay in the nearest
// caches, where their intersections beat any walk: every gene keeps them, and
// no index of exceptions is made.
constexpr uint32_t kMiAlwaysBitSetWords = 64;
