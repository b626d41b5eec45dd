// The scores of all pairs of a run, for the report: counted exactly on a
// small table, and on a large one estimated from evenly spaced rows so that
// the report stays a small part of the run's cost.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mi/binned_table.h"
#include "network/network_data.h"

// The pairs per score (0 to 100) and the 2-D histogram of the first gene's
// entropy by score, scaled to all pairs when only some rows were scored.
struct ScoreSample {
    std::array<uint64_t, 101> _counts{};
    std::vector<double> _entropy_edges;  // kEntropyRows + 1, bits
    std::vector<double> _score_edges;    // 102: -0.5 to 100.5
    std::vector<uint64_t> _entropy_score_counts;
    uint64_t _pairs_scored = 0;          // pairs actually scored
    bool _estimated = false;             // rows were sampled
};

// Scores the pairs of every `step`-th row (step chosen so that about
// `budget` pairs are scored, 1 when all fit) on `threads` threads.
// `genes` give each first gene's entropy. False when the scoring stopped.
bool sample_scores(const BinnedTable& binned, const std::vector<NetworkGene>& genes, uint64_t budget,
                   int32_t threads, ScoreSample& sample);
