// Tails of the chi-square and gamma laws in the log domain, so that tails
// far below the smallest double still compare, from portable_math alone.
#pragma once

// log2 Q(s, x), the regularized upper incomplete gamma function
// Gamma(s, x) / Gamma(s), for s > 0 and x >= 0; within about 1e-13 of the
// value in relative terms (absolute in log2 where Q is below 2^-1000).
double log2_gamma_upper(double s, double x);

// log2 P(X >= x) for X chi-square with `df` degrees of freedom (df > 0).
double log2_chi_square_tail(double df, double x);
