#include "p_value_bounds.h"

#include <algorithm>

#include "always_assert.h"
#include "portable_math.h"

GeneBoundTerms gene_bound_terms(const SignificanceTables& tables, const GeneMargin& margin)
{
    GeneBoundTerms terms;
    terms.log2_arrangements = margin_log2_arrangements(tables, margin);
    for (uint32_t r = 1; r < margin.k; ++r) terms.log2_exception_bins += tables.log2_factorial[margin.counts[r]];
    terms.exceptions = margin.k == 0 ? 0 : static_cast<uint32_t>(margin_total(margin) - margin.counts[0]);
    terms.smallest = margin.k == 0 ? 0 : margin.counts[margin.k - 1];
    return terms;
}

// Rows a (one gene), columns b (the other), c0 the largest column, e its
// N - b_c0 exceptions:
//   P(n) = prod_r a_r! prod_c b_c! / (N! prod n_rc!)
//        = [prod_c b_c! / N!] * prod_r [a_r! / prod_c n_rc!].
// The first factor is 1 / (arrangements of b). Row r puts x_r samples
// outside c0 (sum x_r = e), so a_r! / prod_c n_rc! = a_r^(x_r) /
// prod_(c != c0) n_rc!, with a^(x) = a (a-1) ... (a-x+1). Since prod_r n_rc!
// <= b_c! for each column, the product over rows is at least
// prod_r a_r^(x_r) / prod_(c != c0) b_c!. When a's smallest count s is at
// least e, every a_r^(x_r) >= s^(x_r) and s^(x) s^(y) >= s^(x+y), so the
// product is at least s^(e) / prod_(c != c0) b_c!: the probability of all of
// b's exceptions in a's smallest bin. Otherwise each row's multinomial is at
// least 1 and P(n) >= 1 / (arrangements of b). The same holds with the
// genes swapped; the larger is taken. It bounds every table's probability,
// hence the p-value of any of them.
int64_t margins_log2_p_floor(const SignificanceTables& tables, const GeneBoundTerms& a, const GeneBoundTerms& b)
{
    const int64_t* L = tables.log2_factorial.data();
    auto one_way = [&](const GeneBoundTerms& rows, const GeneBoundTerms& cols) {
        int64_t bound = -cols.log2_arrangements;
        if (rows.smallest >= cols.exceptions)
            bound += L[rows.smallest] - L[rows.smallest - cols.exceptions] - cols.log2_exception_bins;
        return bound;
    };
    // Each table entry is within half a unit; 40 units cover the at most 36
    // entries of the two sums and the differences above.
    return std::min<int64_t>(0, std::max(one_way(a, b), one_way(b, a)) - 40);
}

int64_t table_log2_p_floor(const SignificanceTables& tables, const PairCounts& pair)
{
    return table_log2_probability_unchecked(tables, pair);
}

uint32_t p_level(int64_t log2_p, uint32_t levels_per_bit)
{
    ALWAYS_ASSERT("p_value_bounds", log2_p <= 0 && levels_per_bit > 0);
    const unsigned __int128 scaled = static_cast<unsigned __int128>(-log2_p) * levels_per_bit;
    const unsigned __int128 level = scaled >> kFixedBits;
    return level > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(level);
}

double bh_cutoff_upper_bound(const std::vector<uint64_t>& pairs, uint32_t levels_per_bit, double Q, uint64_t m)
{
    ALWAYS_ASSERT("p_value_bounds", levels_per_bit > 0 && m > 0);
    double best = 0.0;
    uint64_t at_or_below = 0;  // pairs whose bound is at level >= l, i.e. at most 2^-l/r
    for (size_t l = pairs.size(); l-- > 0;) {
        at_or_below += pairs[l];
        if (at_or_below == 0) continue;
        const double edge = exp2_portable(-static_cast<double>(l) / levels_per_bit);
        // Rounded up a little, so that the bound stays a bound whatever the
        // rounding of Q / m * count.
        const double allowed = Q / static_cast<double>(m) * static_cast<double>(at_or_below) * (1.0 + 1e-12);
        // A cut-off inside this level would be above its lower edge: none
        // is when even the allowed value is below that edge (the last level
        // reaches down to 0).
        const double lower_edge =
            l + 1 < pairs.size() ? exp2_portable(-static_cast<double>(l + 1) / levels_per_bit) : 0.0;
        if (allowed < lower_edge * (1.0 - 1e-9)) continue;
        best = std::max(best, std::min(edge, allowed));
    }
    return best;
}
