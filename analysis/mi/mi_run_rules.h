// Rules of a run that every driver of the kernels applies alike.
#pragma once

#include <cmath>

#include "mi_engine_data.h"

// Sample counts from here on may overflow a float joint cell: the reference
// scores those tables.
constexpr uint32_t kMiMostSamples = uint32_t{1} << 24;

// The most rows a kernel scores in one call.
constexpr uint32_t kMiMostRowsPerTask = 16;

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
