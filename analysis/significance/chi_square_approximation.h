// The approximate p-value of a pair for tables too large for the exact
// tail: G = 2 N ln 2 MI against a chi-square of (k_A - 1)(k_B - 1) degrees
// of freedom after dividing G by Williams' small-sample factor, the factor
// capped by its exact counterpart E[G] / df (from the expected mutual
// information) and kept at 1 or more. The factor only ever makes the
// p-value larger; docs/significance.md gives the measured accuracy.
#pragma once

#include "pair_counts.h"

// Williams' factor q = 1 + (N sum 1/a - 1)(N sum 1/b - 1) / (6 N df) for genes
// with these margins (each with at least two bins).
double williams_factor(const GeneMargin& a, const GeneMargin& b);

// The factor G is divided by: max(1, min(q, E[G] / df)).
double mean_correction(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b);

// log2 of the approximate P(T >= T_obs) for these margins (each with at
// least two bins), T_obs in pair_statistic's units.
double approximate_log2_p(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T_obs);
