// What the report's score distribution would look like if no gene depended on
// another: the very pairs that the score sample counts, scored again in
// copies of the table in which each gene's samples were shuffled on their
// own (the permutation null), a fixed random sequence making every run alike.
#pragma once

#include <cstdint>
#include <vector>

#include "mi/binned_table.h"
#include "network/network_data.h"

// Shuffled copies averaged, and the seed of the first (the next copies take
// seed + 1, seed + 2, ...).
constexpr uint32_t kNullShuffles = 4;
constexpr uint64_t kNullSeed = 20261218;

// Where gene `gene`'s `count` samples outside its dominant bin go in the
// shuffle of `seed`: the first `count` places of a Fisher-Yates shuffle of
// 0 .. samples - 1 drawn from (seed, gene). The e-th of those samples (in
// ascending order) goes to place e; the dominant bin fills the rest.
std::vector<uint32_t> shuffled_places(uint64_t seed, uint32_t gene, uint32_t samples, uint32_t count);

// A copy of `binned` with every gene's samples shuffled by shuffled_places,
// on up to `threads` threads (the result does not depend on them).
void shuffle_binned_table(const BinnedTable& binned, uint64_t seed, int32_t threads, BinnedTable& shuffled);

// The pairs per score, 0 to 100, that the pairs sample_scores(binned, genes,
// budget) counts get on average over `shuffles` shuffled copies of the table
// (seeds seed, seed + 1, ...), scaled to all pairs as the sample is. The same
// for any thread count. False when the scoring stopped.
bool null_score_counts(const BinnedTable& binned, const std::vector<NetworkGene>& genes, uint64_t budget,
                       int32_t threads, uint32_t shuffles, uint64_t seed, std::vector<double>& expected);
