// The p-value of one pair of genes under the permutation null: the two
// genes independent given their bin counts, every arrangement of one gene's
// values against the other equally likely. The statistic is T = N MI in
// bits, exactly as pair_statistic computes it in integers, so "at least as
// extreme" is an integer comparison. Exact (by the column walk) where that
// is cheap, which covers every gene with few samples outside its main bin;
// the chi-square approximation elsewhere, never below the probability of
// the observed table itself. The result depends only on the two margins
// and the joint counts (not on the genes' order, the bins' order or how the
// counts were gathered), and has the same bits on every processor.
#pragma once

#include <cstdint>

#include "pair_counts.h"

enum class PValueRoute : uint8_t {
    Constant,   // a gene in one bin: p = 1
    Exact,      // the exact tail
    ChiSquare,  // the approximation
    Above,      // only a lower bound, above the level asked (pair_p_value_to_level)
    Unsettled,  // only the observed table's probability: the walk needed more than the steps allowed
};

struct PairPValue {
    double log2_p = 0.0;  // at most 0; far below the double range where the tail is
    PValueRoute route = PValueRoute::Constant;
};

struct PValueSettings {
    // The exact walk is tried only when one of the genes has at most
    // exact_state_limit states (margin_state_space; any 2 x 2 table is
    // tried) and, in tables of more than exact_small_table samples, at most
    // exact_exception_limit samples outside its largest bin; it gives way to
    // the approximation after exact_budget steps (tens of ns each). Past a
    // few dozen exceptions among a hundred samples or more the walk's
    // partial sums multiply and many walks would end on the budget after a
    // millisecond, where the approximation is already close; in small
    // tables the walks finish, and the approximation is far off.
    uint64_t exact_state_limit = 1024;
    uint64_t exact_budget = 100000;
    uint32_t exact_exception_limit = 16;
    uint32_t exact_small_table = 64;
};

// The p-value of a pair from its counts (tables covering N).
PairPValue pair_p_value(const SignificanceTables& tables, const PairCounts& pair, const PValueSettings& settings = {});

// The same from what a caller may already hold: both margins, the
// statistic and the observed table's log2 probability (table_log2_probability).
PairPValue margins_p_value(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T,
                           int64_t log2_p_table, const PValueSettings& settings = {});

// The same where only p-values at most 2^log2_level matter: identical to
// margins_p_value wherever that is at most 2^log2_level; elsewhere possibly
// only a lower bound of it above the level (route Above), found by a walk
// stopped as soon as its tail passes the level. With walk_steps below the
// settings' budget, a walk that needs more steps than that to say gives
// route Unsettled and the observed table's probability (a lower bound).
PairPValue margins_p_value_to_level(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b,
                                    int64_t T, int64_t log2_p_table, double log2_level,
                                    const PValueSettings& settings = {}, uint64_t walk_steps = UINT64_MAX);

// pair_p_value where only p-values at most 2^log2_level matter (as above).
PairPValue pair_p_value_to_level(const SignificanceTables& tables, const PairCounts& pair, double log2_level,
                                 const PValueSettings& settings = {});

// Whether margins_p_value tries the exact walk for genes with these margins;
// when it does not, the p-value costs about as much as the statistic.
bool p_value_tries_walk(const GeneMargin& a, const GeneMargin& b, const PValueSettings& settings = {});

// 2^log2_p as a double (0 below 2^-1074).
double p_value_of(const PairPValue& p);
