// The Monte Carlo reference for the permutation p-value: the pair's bins
// shuffled over and over with a fixed random sequence, so that a run is
// repeated exactly. For the tests and the accuracy benchmark, where the
// exact tail is out of reach.
#pragma once

#include <cstdint>

#include "pair_counts.h"

struct MonteCarloTail {
    uint64_t draws = 0;
    uint64_t hits = 0;  // draws with T >= T_obs
    // hits / draws, and the exact (Clopper-Pearson) 99.9% two-sided interval.
    double p() const { return draws ? static_cast<double>(hits) / static_cast<double>(draws) : 1.0; }
    double lower() const;
    double upper() const;
};

// P(T >= T_obs) for genes with margins a and b estimated from `draws`
// random permutations seeded by `seed` (splitmix64). Only the samples
// outside the dominant bin of the gene with fewer of them are placed at
// random, which is the same law and costs that many steps per draw.
MonteCarloTail permutation_monte_carlo(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b,
                                       int64_t T_obs, uint64_t draws, uint64_t seed);
