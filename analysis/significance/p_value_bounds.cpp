#include "p_value_bounds.h"

#include <algorithm>

#include "always_assert.h"
#include "portable_math.h"

GeneBoundTerms gene_bound_terms(const SignificanceTables& tables, const GeneMargin& margin)
{
    GeneBoundTerms terms;
    terms.log2_arrangements = margin_log2_arrangements(tables, margin);
    terms.exceptions = margin.k == 0 ? 0 : static_cast<uint32_t>(margin_total(margin) - margin.counts[0]);
    terms.smallest = margin.k == 0 ? 0 : margin.counts[margin.k - 1];
    return terms;
}

// P(n) = prod_r a_r! prod_c b_c! / (N! prod n_rc!)
//      = [prod_c b_c! / N!] * prod_r [a_r! / prod_c n_rc!].
// The first factor is 1 / (arrangements of b). In the second, row r's
// multinomial a_r! / prod_c n_rc! is at least C(a_r, x_r), x_r being the row's
// samples outside b's largest bin c0 (split a_r into c0 and the rest, and the
// rest further). The x_r add up to b's exceptions e. log C(a, x) is concave
// in x, so the least of sum_r log C(a_r, x_r) over sum x_r = e, 0 <= x_r <= a_r
// sits at a vertex: every x_r at 0 or a_r but one. When every a_r exceeds e
// no row can be full, so one row takes all e: at least log C(a_min, e).
// Otherwise the bound uses 1 (a row's multinomial is at least 1). The same
// holds with the genes swapped; the larger of the two is taken. It bounds
// every table's probability, hence the p-value of any of them.
int64_t margins_log2_p_floor(const SignificanceTables& tables, const GeneBoundTerms& a, const GeneBoundTerms& b)
{
    const int64_t* L = tables.log2_factorial.data();
    auto one_way = [&](const GeneBoundTerms& rows, const GeneBoundTerms& cols) {
        int64_t bound = -cols.log2_arrangements;
        if (rows.smallest > cols.exceptions)
            bound += L[rows.smallest] - L[cols.exceptions] - L[rows.smallest - cols.exceptions];
        return bound;
    };
    // Six table entries, each within half a unit: seven units cover them.
    return std::min<int64_t>(0, std::max(one_way(a, b), one_way(b, a)) - 7);
}

int64_t table_log2_p_floor(const SignificanceTables& tables, const PairCounts& pair)
{
    return table_log2_probability(tables, pair);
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
        best = std::max(best, std::min(edge, allowed));
    }
    return best;
}
