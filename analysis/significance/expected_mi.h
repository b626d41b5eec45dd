// The exact mean of the mutual information of two genes under the
// permutation null, given their bin counts: the "expected mutual
// information" of the adjusted mutual information (Vinh, Epps and Bailey,
// 2009), a sum over cells of hypergeometric means.
#pragma once

#include "pair_counts.h"

// E[sum J log2 J over the cells] under the null, in units of 2^-32 (as a
// double), each cell's count hypergeometric; each cell's sum is cut where
// its terms fall below 1e-22 of its largest. Cells whose count can take more
// than `series_from` values use the moment series of J log2 J about the
// mean instead (to order 1/mean: within about 1e-6 bits per cell for means
// of a thousand).
double expected_cell_sum(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b,
                         uint32_t series_from = 0xFFFFFFFFu);

// E[T] under the null, in pair_statistic's units (as a double); series_from
// as above.
double expected_statistic(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b,
                          uint32_t series_from = 0xFFFFFFFFu);

// E[MI] in bits under the null for genes with these bin counts.
double expected_mi(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b);
