// A quick lower bound of the approximation's p-value from the statistic
// alone, for the bulk pass: per degrees of freedom, the largest G at which
// the chi-square tail is still at least 2^-l, for whole bits l up to a
// depth. The approximation divides G by a factor of 1 or more before the
// tail is taken, and the tail falls as G grows, so a G at or below the
// level-l value proves the approximate p-value at least 2^-l without the
// factor (whose exact mean costs far more than the tail).
#pragma once

#include <cstdint>
#include <vector>

class ChiSquareLevels {
public:
    // Levels 0 .. depth bits.
    explicit ChiSquareLevels(uint32_t depth);
    // log2 of a lower bound of the approximate p-value of G on df degrees
    // of freedom (a whole number of bits, at most 0), or +1 when G is past
    // the deepest level and the p-value must be worked out.
    int32_t log2_floor(uint32_t df, double G);

private:
    const std::vector<double>& levels_of(uint32_t df);
    uint32_t depth_;
    std::vector<std::vector<double>> levels_;  // by df: the largest G at each level, made on first use
};
