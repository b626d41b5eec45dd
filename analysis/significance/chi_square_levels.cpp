#include "chi_square_levels.h"

#include "always_assert.h"
#include "chi_square_tail.h"

ChiSquareLevels::ChiSquareLevels(uint32_t depth) : depth_(depth) {}

const std::vector<double>& ChiSquareLevels::levels_of(uint32_t df)
{
    if (df >= levels_.size()) levels_.resize(df + 1);
    std::vector<double>& levels = levels_[df];
    if (!levels.empty()) return levels;
    levels.assign(depth_ + 1, 0.0);
    // Bisection on the tail as computed; the slack of a hundredth of a bit
    // covers rounding in the tail's own evaluation, so that every G at or
    // below a level's value has a computed tail at or above 2^-l.
    double low = 0.0;  // level 0: any G (p <= 1 always)
    for (uint32_t l = 1; l <= depth_; ++l) {
        const double wanted = -static_cast<double>(l) + 0.01;
        double high = low + 1.0;
        while (log2_chi_square_tail(df, high) >= wanted) high = 2.0 * high + 1.0;
        for (int step = 0; step < 60 && high - low > 1e-9 * high; ++step) {
            const double middle = 0.5 * (low + high);
            (log2_chi_square_tail(df, middle) >= wanted ? low : high) = middle;
        }
        levels[l] = low;  // its tail is at or above the level
    }
    return levels;
}

int32_t ChiSquareLevels::log2_floor(uint32_t df, double G)
{
    ALWAYS_ASSERT("chi_square_levels", df > 0);
    const std::vector<double>& levels = levels_of(df);
    if (!(G <= levels[depth_])) return 1;
    uint32_t lo = 0, hi = depth_;  // the first level whose value reaches G
    while (lo < hi) {
        const uint32_t middle = (lo + hi) / 2;
        if (G <= levels[middle]) hi = middle;
        else lo = middle + 1;
    }
    return -static_cast<int32_t>(lo);
}
