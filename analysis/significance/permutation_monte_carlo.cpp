#include "permutation_monte_carlo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "always_assert.h"
#include "splitmix.h"

namespace {

// The Beta(x; s, t) quantile by bisection on the regularized incomplete beta
// (by its continued fraction), for the Clopper-Pearson interval. Plain libm:
// the interval is only printed.
double incomplete_beta(double x, double s, double t)
{
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    const double front = std::exp(std::lgamma(s + t) - std::lgamma(s) - std::lgamma(t) + s * std::log(x) +
                                  t * std::log1p(-x));
    if (x > (s + 1.0) / (s + t + 2.0)) return 1.0 - incomplete_beta(1.0 - x, t, s);
    double c = 1.0, d = 1.0 - (s + t) * x / (s + 1.0);
    d = 1.0 / (std::fabs(d) < 1e-300 ? 1e-300 : d);
    double h = d;
    for (int m = 1; m < 10000; ++m) {
        for (int half = 0; half < 2; ++half) {
            const double a = half == 0 ? m * (t - m) * x / ((s + 2 * m - 1) * (s + 2 * m))
                                       : -(s + m) * (s + t + m) * x / ((s + 2 * m) * (s + 2 * m + 1));
            d = 1.0 + a * d;
            d = 1.0 / (std::fabs(d) < 1e-300 ? 1e-300 : d);
            c = 1.0 + a / c;
            if (std::fabs(c) < 1e-300) c = 1e-300;
            h *= d * c;
            if (half == 1 && std::fabs(d * c - 1.0) < 1e-15) return front * h / s;
        }
    }
    return front * h / s;
}

double beta_quantile(double q, double s, double t)
{
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (incomplete_beta(mid, s, t) < q ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

double MonteCarloTail::lower() const
{
    return hits == 0 ? 0.0 : beta_quantile(0.0005, static_cast<double>(hits), static_cast<double>(draws - hits) + 1);
}

double MonteCarloTail::upper() const
{
    return hits == draws ? 1.0
                         : beta_quantile(0.9995, static_cast<double>(hits) + 1, static_cast<double>(draws - hits));
}

MonteCarloTail permutation_monte_carlo(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b,
                                       int64_t T_obs, uint64_t draws, uint64_t seed)
{
    const uint64_t N64 = margin_total(a);
    ALWAYS_ASSERT("permutation_monte_carlo", N64 == margin_total(b) && N64 <= tables.N && N64 > 0);
    const uint32_t N = static_cast<uint32_t>(N64);
    // The shuffled gene: the one with fewer samples outside its largest bin
    // (between equals, the same whichever gene is given first).
    const bool shuffle_a = a.counts[0] != b.counts[0] ? a.counts[0] > b.counts[0]
                                                      : !std::lexicographical_compare(b.counts.begin(), b.counts.end(),
                                                                                      a.counts.begin(), a.counts.end());
    const GeneMargin& moved = shuffle_a ? a : b;
    const GeneMargin& fixed = shuffle_a ? b : a;
    std::vector<uint8_t> fixed_bin;
    fixed_bin.reserve(N);
    for (uint32_t c = 0; c < fixed.k; ++c) fixed_bin.insert(fixed_bin.end(), fixed.counts[c], static_cast<uint8_t>(c));
    std::vector<uint8_t> moved_bin;  // the moved gene's samples outside its bin 0
    for (uint32_t r = 1; r < moved.k; ++r) moved_bin.insert(moved_bin.end(), moved.counts[r], static_cast<uint8_t>(r));
    const uint32_t e = static_cast<uint32_t>(moved_bin.size());
    const int64_t* F = tables.x_log2_x.data();
    const int64_t need = T_obs + margin_x_log2_x(tables, a) + margin_x_log2_x(tables, b) - F[N];
    std::vector<uint32_t> position(N);
    for (uint32_t s = 0; s < N; ++s) position[s] = s;
    std::vector<uint32_t> swapped(e);
    uint32_t joint[kMaxBins * kMaxBins];
    uint64_t state = seed;
    MonteCarloTail tail;
    tail.draws = draws;
    for (uint64_t d = 0; d < draws; ++d) {
        for (uint32_t i = 0; i < moved.k * fixed.k; ++i) joint[i] = 0;
        // Row 0 of the moved gene gets the fixed gene's counts less what
        // the exceptions take: partial Fisher-Yates over the positions,
        // undone afterwards.
        for (uint32_t i = 0; i < e; ++i) {
            const uint32_t j = i + splitmix_below(state, N - i);
            swapped[i] = j;
            std::swap(position[i], position[j]);
            ++joint[moved_bin[i] * fixed.k + fixed_bin[position[i]]];
        }
        for (uint32_t i = e; i-- > 0;) std::swap(position[i], position[swapped[i]]);
        int64_t sum = 0;
        for (uint32_t c = 0; c < fixed.k; ++c) {
            uint32_t taken = 0;
            for (uint32_t r = 1; r < moved.k; ++r) {
                taken += joint[r * fixed.k + c];
                sum += F[joint[r * fixed.k + c]];
            }
            sum += F[fixed.counts[c] - taken];
        }
        tail.hits += sum >= need;
    }
    return tail;
}
