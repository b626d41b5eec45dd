// The values an edge table shows for one pair of a binned table: both
// directions' scores, the mutual information, its expectation under the
// permutation null and the p-value.
#pragma once

#include <cstdint>
#include <string>

#include "binned_pair_counts.h"
#include "fixed_log2.h"

struct PairEdgeValues {
    double score = 0.0;          // mutual information over the first gene's entropy (0 when that is 0)
    double reverse_score = 0.0;  // over the second gene's entropy
    double mi_bits = 0.0;
    double expected_mi = 0.0;    // its mean under the null, for these bin counts
    double log2_p = 0.0;
};

class PairEdgeCalculator {
public:
    explicit PairEdgeCalculator(const BinnedTable& table);
    // The values of genes first < second (their p-value only with_p).
    PairEdgeValues values(uint32_t first, uint32_t second, bool with_p);

private:
    double entropy(uint32_t g) const;

    const BinnedTable& table_;
    SignificanceTables tables_;
    BinnedPairCounter counter_;
    uint32_t spread_ = UINT32_MAX;  // the first gene the counter holds
};

// A p-value from its log2 as "%.4e" would show it, whatever its exponent
// ("1.0000e+00" for 1, "3.1416e-1234" far below the double range).
std::string p_value_text(double log2_p);
