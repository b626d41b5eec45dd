#include "pair_edge_values.h"

#include <cmath>
#include <cstdio>

#include "expected_mi.h"
#include "p_value.h"
#include "portable_math.h"

PairEdgeCalculator::PairEdgeCalculator(const BinnedTable& table)
    : table_(table), tables_(make_significance_tables(table.N)), counter_(table)
{
}

double PairEdgeCalculator::entropy(uint32_t g) const
{
    const uint32_t* counts = counter_.gene_counts(g);
    const double N = table_.N;
    double sum = 0.0;
    for (uint32_t b = 0; b < kMaxBins; ++b)
        if (counts[b] > 0) sum += static_cast<double>(tables_.x_log2_x[counts[b]]) * kFixedUnit;
    // N log2 N - sum c log2 c, over N.
    return std::max(0.0, (static_cast<double>(tables_.x_log2_x[table_.N]) * kFixedUnit - sum) / N);
}

PairEdgeValues PairEdgeCalculator::values(uint32_t first, uint32_t second, bool with_p)
{
    if (spread_ != first) {
        counter_.set_first(first);
        spread_ = first;
    }
    const PairCounts pair = counter_.count(second);
    PairEdgeValues values;
    values.mi_bits = std::max(0.0, table_mi_bits(tables_, pair));
    const double h_first = entropy(first), h_second = entropy(second);
    values.score = h_first > 0.0 ? values.mi_bits / h_first : 0.0;
    values.reverse_score = h_second > 0.0 ? values.mi_bits / h_second : 0.0;
    values.expected_mi = expected_mi(tables_, make_margin(pair.rows, kMaxBins), make_margin(pair.cols, kMaxBins));
    if (with_p) values.log2_p = pair_p_value(tables_, pair).log2_p;
    return values;
}

std::string p_value_text(double log2_p)
{
    if (!(log2_p < 0.0)) return "1.0000e+00";
    // 10^x = m 10^e with 1 <= m < 10; the mantissa from exp2 of the
    // fraction's binary logarithm, rounded to four decimals with its carry.
    const double log10_p = log2_p * 0.30102999566398119521;
    double exponent = std::floor(log10_p);
    double mantissa = exp2_portable((log10_p - exponent) * 3.32192809488736234787);
    mantissa = std::round(mantissa * 1e4) / 1e4;
    if (mantissa >= 10.0) {
        mantissa /= 10.0;
        exponent += 1.0;
    }
    if (mantissa < 1.0) mantissa = 1.0;
    char text[64];
    const long long e = static_cast<long long>(exponent);
    std::snprintf(text, sizeof text, "%.4fe%c%02lld", mantissa, e < 0 ? '-' : '+', e < 0 ? -e : e);
    return text;
}
