#include "chi_square_approximation.h"

#include <algorithm>

#include "always_assert.h"
#include "chi_square_tail.h"
#include "expected_mi.h"
#include "portable_math.h"

namespace {

// Cells whose count can take more values than this get the expected
// mutual information's moment series, which is then far more precise than
// the cap needs.
constexpr uint32_t kSeriesFrom = 2000;

double degrees_of_freedom(const GeneMargin& a, const GeneMargin& b) { return double(a.k - 1) * double(b.k - 1); }

}  // namespace

double williams_factor(const GeneMargin& a, const GeneMargin& b)
{
    ALWAYS_ASSERT("chi_square_approximation", a.k >= 2 && b.k >= 2);
    const double N = static_cast<double>(margin_total(a));
    double inverse_a = 0.0, inverse_b = 0.0;
    for (uint32_t r = 0; r < a.k; ++r) inverse_a += 1.0 / a.counts[r];
    for (uint32_t c = 0; c < b.k; ++c) inverse_b += 1.0 / b.counts[c];
    return 1.0 + (N * inverse_a - 1.0) * (N * inverse_b - 1.0) / (6.0 * N * degrees_of_freedom(a, b));
}

double mean_correction(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b)
{
    const double q = williams_factor(a, b);
    if (q <= 1.0) return 1.0;
    const double expected_G = 2.0 * kLn2 * expected_statistic(tables, a, b, kSeriesFrom) * kFixedUnit;
    return std::max(1.0, std::min(q, expected_G / degrees_of_freedom(a, b)));
}

double approximate_log2_p(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T_obs)
{
    const double G = 2.0 * kLn2 * static_cast<double>(T_obs) * kFixedUnit;
    return log2_chi_square_tail(degrees_of_freedom(a, b), G / mean_correction(tables, a, b));
}
