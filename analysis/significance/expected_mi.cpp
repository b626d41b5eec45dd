#include "expected_mi.h"

#include "always_assert.h"
#include "portable_math.h"

namespace {

// E[J log2 J] for J hypergeometric: b draws from N samples, a of them marked.
// From the mode outward by the ratio of neighbouring terms (the law is
// unimodal), so only one exponential per cell.
double hypergeometric_x_log2_x(const SignificanceTables& tables, uint32_t N, uint32_t a, uint32_t b)
{
    const int64_t* F = tables.x_log2_x.data();
    const int64_t* L = tables.log2_factorial.data();
    const uint32_t low = a + b > N ? a + b - N : 0, high = a < b ? a : b;
    uint32_t mode = static_cast<uint32_t>((uint64_t{a} + 1) * (uint64_t{b} + 1) / (uint64_t{N} + 2));
    mode = mode < low ? low : mode > high ? high : mode;
    const int64_t log2_mode = L[a] - L[mode] - L[a - mode] + L[N - a] - L[b - mode] - L[N - a - b + mode] -
                              (L[N] - L[b] - L[N - b]);
    const double p_mode = exp2_fixed(log2_mode);
    const double cut = p_mode * 1e-22;
    double sum = p_mode * static_cast<double>(F[mode]);
    double p = p_mode;
    for (uint32_t n = mode; n < high && p > cut; ++n) {
        p *= static_cast<double>(a - n) * (b - n) / (static_cast<double>(n + 1) * (N - a - b + n + 1));
        sum += p * static_cast<double>(F[n + 1]);
    }
    p = p_mode;
    for (uint32_t n = mode; n > low && p > cut; --n) {
        p *= static_cast<double>(n) * (N - a - b + n) / (static_cast<double>(a - n + 1) * (b - n + 1));
        sum += p * static_cast<double>(F[n - 1]);
    }
    return sum;
}

}  // namespace

double expected_cell_sum(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b)
{
    const uint64_t N = margin_total(a);
    ALWAYS_ASSERT("expected_mi", N == margin_total(b) && N <= tables.N);
    double sum = 0.0;
    for (uint32_t r = 0; r < a.k; ++r)
        for (uint32_t c = 0; c < b.k; ++c)
            sum += hypergeometric_x_log2_x(tables, static_cast<uint32_t>(N), a.counts[r], b.counts[c]);
    return sum;
}

double expected_statistic(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b)
{
    const uint64_t N = margin_total(a);
    const double margins = static_cast<double>(tables.x_log2_x[N] - margin_x_log2_x(tables, a) -
                                               margin_x_log2_x(tables, b));
    return expected_cell_sum(tables, a, b) + margins;
}

double expected_mi(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b)
{
    const uint64_t N = margin_total(a);
    if (N == 0) return 0.0;
    return expected_statistic(tables, a, b) * kFixedUnit / static_cast<double>(N);
}
