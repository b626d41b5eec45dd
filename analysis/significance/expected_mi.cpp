#include "expected_mi.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
    double sum = p_mode * static_cast<double>(F[mode]), total = p_mode;
    double p = p_mode;
    for (uint32_t n = mode; n < high && p > cut; ++n) {
        p *= static_cast<double>(a - n) * (b - n) / (static_cast<double>(n + 1) * (N - a - b + n + 1));
        sum += p * static_cast<double>(F[n + 1]);
        total += p;
    }
    p = p_mode;
    for (uint32_t n = mode; n > low && p > cut; --n) {
        p *= static_cast<double>(n) * (N - a - b + n) / (static_cast<double>(a - n + 1) * (b - n + 1));
        sum += p * static_cast<double>(F[n - 1]);
        total += p;
    }
    // Divided by the probabilities' own sum, which is 1 but for the
    // fixed-point error of the mode's probability (about 1e-9, too much on
    // sums of millions of bits).
    return sum / total;
}

// The same from the moments: x log2 x expanded about the mean m (its second,
// third and fourth derivatives are 1/(x ln 2), -1/(x^2 ln 2) and
// 2/(x^3 ln 2)), with the hypergeometric's variance, third central moment
// and fourth to leading order; what is left out is of order 1/m^2.
double hypergeometric_x_log2_x_series(uint32_t N, uint32_t a, uint32_t b)
{
    const double n = N, K = a, d = b;
    const double m = K * d / n;
    const double var = m * (1.0 - K / n) * (n - d) / (n - 1.0);
    const double third = var * (n - 2.0 * K) * (n - 2.0 * d) / (n * (n - 2.0));
    const double fourth = 3.0 * var * var;
    const double value = m * log2_portable(m) +
                         (0.5 * var - third / (6.0 * m) + fourth / (12.0 * m * m)) / (m * kLn2);
    return value * 0x1p32;
}

// A cell's value depends only on N and its two margins, and the bulk pass
// over all pairs asks for the same few thousand of them millions of times:
// for tables of up to this many samples they are kept, per thread.
constexpr uint32_t kCachedSamples = 1024;

double cached_x_log2_x(const SignificanceTables& tables, uint32_t N, uint32_t a, uint32_t b)
{
    thread_local uint32_t cached_for = 0;
    thread_local std::vector<double> values;
    if (cached_for != N) {
        values.assign((size_t{N} + 1) * (size_t{N} + 1), std::numeric_limits<double>::quiet_NaN());
        cached_for = N;
    }
    double& value = values[size_t{a} * (N + 1) + b];
    if (std::isnan(value)) value = hypergeometric_x_log2_x(tables, N, a, b);
    return value;
}

}  // namespace

double expected_cell_sum(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b,
                         uint32_t series_from)
{
    const uint64_t N = margin_total(a);
    ALWAYS_ASSERT("expected_mi", N == margin_total(b) && N <= tables.N);
    const uint32_t n = static_cast<uint32_t>(N);
    double sum = 0.0;
    for (uint32_t r = 0; r < a.k; ++r) {
        for (uint32_t c = 0; c < b.k; ++c) {
            const uint32_t x = a.counts[r], y = b.counts[c];
            const uint32_t values = std::min(x, y) - (x + y > n ? x + y - n : 0u) + 1;
            sum += values > series_from ? hypergeometric_x_log2_x_series(n, x, y)
                   : n <= kCachedSamples ? cached_x_log2_x(tables, n, x, y)
                                         : hypergeometric_x_log2_x(tables, n, x, y);
        }
    }
    return sum;
}

double expected_statistic(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b,
                          uint32_t series_from)
{
    const uint64_t N = margin_total(a);
    const double margins = static_cast<double>(tables.x_log2_x[N] - margin_x_log2_x(tables, a) -
                                               margin_x_log2_x(tables, b));
    return expected_cell_sum(tables, a, b, series_from) + margins;
}

double expected_mi(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b)
{
    const uint64_t N = margin_total(a);
    if (N == 0) return 0.0;
    return expected_statistic(tables, a, b) * kFixedUnit / static_cast<double>(N);
}
