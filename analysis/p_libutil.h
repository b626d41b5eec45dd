// Summary statistics over arrays of single-precision values, and the two
// process-wide float constants.
#pragma once

#include <cstdint>

// Positive infinity (bit pattern 0x7F800000), set before main runs.
extern float float_inf;
// Quiet NaN with the sign bit clear (bit pattern 0x7FC00000), set before main
// runs; the table reader stores it for a missing value.
extern float float_nan;

// Sum of all sz elements, accumulated in extended precision.
// Requires d != null and sz != 0.
float array_sum(const float* d, const uint32_t& sz);
// Mean of all sz elements. Requires d != null and sz != 0.
float array_mean(const float* d, const uint32_t& sz);
// Sample variance (n - 1 denominator) of all elements; float_inf for one
// element. Requires d != null and sz != 0.
float array_variance(const float* d, const uint32_t& sz);
// Sample standard deviation of all elements; float_inf for one element.
// Requires d != null and sz != 0.
float array_sd(const float* d, const uint32_t& sz);

// Sum of the finite elements in a single-precision accumulator; float_nan when
// sz is 0, 0 when no element is finite. Requires d != null.
float finite_sum(const float* d, const uint32_t& sz);
// Mean of the finite elements; their number goes to count. float_nan (count
// untouched) when sz is 0, float_inf when no element is finite.
// Requires d != null.
float finite_mean(const float* d, const uint32_t& sz, uint32_t& count);
// Sample variance of the finite elements; float_inf (count untouched) when sz
// is 0 or 1, float_inf when fewer than two elements are finite.
// Requires d != null.
float finite_variance(const float* d, const uint32_t& sz, uint32_t& count);
// Sample standard deviation of the finite elements, with the special results
// of finite_variance. Requires d != null.
float finite_sd(const float* d, const uint32_t& sz, uint32_t& count);

// Moves the non-finite elements to the end, keeping their relative order and
// bit patterns, and sorts the finite elements ascending in front of them.
void sort_finite(float* d, const uint32_t& sz);
