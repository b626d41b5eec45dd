// The exact permutation p-value of a pair, P(T >= T_obs) given both margins,
// by walking the joint table column by column (the network algorithm of
// Mehta and Patel): partial tables that reach the same remaining row sums
// are merged, those that can no longer reach T_obs are dropped and those
// that can no longer miss it are counted whole. The work is bounded by a
// budget; the answer is exact whenever it completes.
#pragma once

#include <cstdint>

#include "pair_counts.h"

struct ExactTail {
    bool complete = false;  // false when the work went over the budget or the tail passed the stop level
    bool above = false;     // stopped because the tail counted so far passed the stop level
    double log2_p = 0.0;    // log2 P(T >= T_obs) when complete (0 means p = 1); a lower bound of it when above
    uint64_t work = 0;      // steps of about the same cost (a partial table extended by a column, say)
};

// The exact tail of the statistic (pair_statistic's units) for two genes with
// these margins (both of the same total N, covered by the tables), giving up
// after `budget` steps. The result depends on the margins and T_obs alone,
// not on which gene is given first. Probabilities below 2^-1074 are lost, so
// it is meant for p above about 2^-1000.
ExactTail exact_tail(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T_obs,
                     uint64_t budget);

// The same, stopping as soon as the tail counted so far (every table
// counted is at least as extreme, so it only grows) exceeds 2^log2_stop:
// then `above` is set and log2_p is that partial tail. The walk visits the
// tables in the same order either way.
ExactTail exact_tail_until(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T_obs,
                           uint64_t budget, double log2_stop);

// The number of remaining-row-sum states the walk can meet for this gene as
// the rows: prod over all bins but the largest of (count + 1), at most 2^63.
uint64_t margin_state_space(const GeneMargin& margin);
