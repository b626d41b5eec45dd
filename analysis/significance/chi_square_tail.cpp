#include "chi_square_tail.h"

#include <cmath>

#include "always_assert.h"
#include "portable_math.h"

namespace {

// ln of x^s e^-x / Gamma(s): the factor both expansions share.
double log_prefactor(double s, double x) { return s * log_portable(x) - x - lgamma_portable(s); }

}  // namespace

double log2_gamma_upper(double s, double x)
{
    ALWAYS_ASSERT("chi_square_tail", s > 0.0 && x >= 0.0);
    if (x == 0.0) return 0.0;
    if (x < s + 1.0) {
        // The series of the lower function P = 1 - Q; Q is at least about a
        // third here, so the subtraction loses nothing that matters.
        double term = 1.0 / s, sum = term;
        for (int n = 1; n < 100000; ++n) {
            term *= x / (s + n);
            sum += term;
            if (term < sum * 1e-17) break;
        }
        const double lower = exp2_portable((log_prefactor(s, x) + log_portable(sum)) * (1.0 / kLn2));
        return lower >= 1.0 ? -1100.0 : log2_portable(1.0 - lower);
    }
    // The continued fraction of Q (modified Lentz), which converges quickly
    // for x >= s + 1 and keeps its relative accuracy however small Q is.
    const double tiny = 1e-300;
    double b = x + 1.0 - s, c = 1.0 / tiny, d = 1.0 / b, h = d;
    for (int n = 1; n < 100000; ++n) {
        const double an = -n * (n - s);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-16) break;
    }
    return (log_prefactor(s, x) + log_portable(h)) * (1.0 / kLn2);
}

double log2_chi_square_tail(double df, double x) { return log2_gamma_upper(0.5 * df, 0.5 * std::max(x, 0.0)); }
