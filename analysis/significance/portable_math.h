// Exponentials, logarithms and the log-gamma function from additions,
// multiplications and divisions alone, so that a result has the same bits on
// every processor that runs the same build (the C library picks variants by
// processor at run time). Accurate to a few units in the last place.
#pragma once

#include <cstdint>

inline constexpr double kLn2 = 0.6931471805599453094;

// 2^(v 2^-32) for a fixed-point exponent v; 0 below 2^-1074.
double exp2_fixed(int64_t v);

// 2^y; 0 below 2^-1074, infinity above 2^1024.
double exp2_portable(double y);

// log2 x for x > 0 (x normal or subnormal); -infinity for 0.
double log2_portable(double x);

// ln x for x > 0.
inline double log_portable(double x) { return log2_portable(x) * kLn2; }

// ln Gamma(x) for x > 0.
double lgamma_portable(double x);
