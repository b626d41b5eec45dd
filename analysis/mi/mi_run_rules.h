// Rules of a run that every driver of the kernels applies alike.
#pragma once

#include <cmath>
#include <vector>

#include "mi_engine_data.h"

// How a score is compared with the threshold.
inline void mi_set_link_rule(MiRun& run, float threshold)
{
    run.threshold = threshold;
    run.link_above = 0.0;
    if (std::isnan(threshold) || threshold == INFINITY) {
        run.link_mode = kLinkNever;
    } else if (threshold < 0.0f) {
        run.link_mode = kLinkAlways;
    } else {
        // A score links when its magnitude, rounded to float, exceeds the
        // threshold: when it lies above the midpoint to the next float.
        run.link_mode = kLinkAbove;
        const float next = std::nextafter(threshold, INFINITY);
        run.link_above = std::isinf(next) ? static_cast<double>(threshold) + 0x1p103
                                          : (static_cast<double>(threshold) + static_cast<double>(next)) / 2;
    }
}

// How many rows a worker takes at a time: a block of rows shares each column
// gene's bit sets while they are in cache, which pays once they are long.
inline uint32_t mi_rows_per_task(uint32_t words) { return words <= 4 ? 1 : 8; }

// How many rows a worker of the link scorer takes from the shared queue at a
// time, scoring them mi_rows_per_task rows a kernel call: each block's links
// are handed on in order under a lock, which cost a good part of a short row
// when a block was one row.
inline constexpr uint32_t kMiRowsPerBlock = 8;

// A worker's room for kernel calls of up to `rows` rows of a run. The kernels
// own no memory: they are compiled once per instruction set, and what they
// would allocate is made here, in plain code, instead.
class MiScratchRoom {
public:
    MiScratchRoom(const MiRun& run, uint32_t rows)
        : ranks_(uint64_t{rows} * run.N), exception_bits_(uint64_t{rows} * run.words) {}

    MiRowScratch scratch() { return MiRowScratch{ranks_.data(), exception_bits_.data()}; }

private:
    std::vector<uint8_t> ranks_;
    std::vector<uint64_t> exception_bits_;
};
