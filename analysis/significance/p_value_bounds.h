// Cheap lower bounds of a pair's p-value for the bulk pass over all pairs,
// and the bound on the Benjamini-Hochberg cut-off that the pass derives
// from them. A bound never exceeds the p-value that pair_p_value gives, so
// the pairs whose bound is above the cut-off's bound need nothing more.
#pragma once

#include <cstdint>
#include <vector>

#include "pair_counts.h"

// What the margins-only bound needs of one gene, worked out once per gene.
struct GeneBoundTerms {
    int64_t log2_arrangements = 0;  // log2 (N! / prod c!), units of 2^-32
    int64_t log2_exception_bins = 0;  // log2 prod c! over its bins but the largest
    uint32_t exceptions = 0;        // samples outside its largest bin
    uint32_t smallest = 0;          // its smallest occupied bin's count
};

// The terms of a gene with this margin.
GeneBoundTerms gene_bound_terms(const SignificanceTables& tables, const GeneMargin& margin);

// log2 of a lower bound of the p-value of every joint table two genes with
// these margins can have, before the table is counted (units of 2^-32, at
// most 0): no table is less likely than the other gene's exceptions all in
// the first gene's smallest bin, when that bin can hold them (proof in the
// source); 1 / (arrangements of the other gene) otherwise. It equals the
// p-value of that most extreme table when it exists. No transcendental
// function; a few table look-ups.
int64_t margins_log2_p_floor(const SignificanceTables& tables, const GeneBoundTerms& a, const GeneBoundTerms& b);

// log2 of the probability of the observed table itself (units of 2^-32,
// rounded down): a lower bound of its p-value, since the table is among
// those at least as extreme. Integer sums of log-factorials only; the
// counts are not checked (they must add up, as the engine's do).
int64_t table_log2_p_floor(const SignificanceTables& tables, const PairCounts& pair);

// The histogram level of a fixed-point log2 p (at most 0): floor(-log2 p *
// levels_per_bit), so level l holds p in (2^-(l+1)/r, 2^-l/r].
uint32_t p_level(int64_t log2_p, uint32_t levels_per_bit);

// An upper bound of the Benjamini-Hochberg cut-off at level Q over m tests
// from a histogram of lower bounds of their p-values: pairs[l] = how many
// tests have their bound at level l, every test counted once (a level past
// the end in the last one; a test whose table was never counted at the
// level of its margins bound). Since #{p <= t} <= #{bound <= t}, the largest
// p_(k) <= k Q / m is at most max over l of min(2^-l/r, Q / m * #{bound
// level >= l}), taken over the levels that can hold it: those whose lower
// edge 2^-(l+1)/r is below Q / m * #{bound level >= l}. Every discovery's
// bound is at or below it. 0 when no level can hold a discovery.
double bh_cutoff_upper_bound(const std::vector<uint64_t>& pairs, uint32_t levels_per_bit, double Q, uint64_t m);
