#include "portable_math.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

// 2^(j / 256) for j = 0..255, evaluated by the compiler from the series of
// exp, so that no run-time library is involved.
constexpr std::array<double, 256> make_powers()
{
    std::array<double, 256> powers{};
    for (int j = 0; j < 256; ++j) {
        const double x = j / 256.0 * kLn2;
        double term = 1.0, sum = 1.0;
        for (int n = 1; n < 30; ++n) {
            term = term * x / n;
            sum += term;
        }
        powers[j] = sum;
    }
    return powers;
}
constexpr std::array<double, 256> kPowers = make_powers();

// 2^r for 0 <= r < 2^-8: the series of exp to the sixth power of r ln 2
// (the rest is below 2^-70).
inline double small_power(double r)
{
    const double x = r * kLn2;
    return 1.0 + x * (1.0 + x * (0.5 + x * (1.0 / 6 + x * (1.0 / 24 + x * (1.0 / 120 + x * (1.0 / 720))))));
}

}  // namespace

double exp2_fixed(int64_t v)
{
    const int64_t whole = v >> 32;  // floor
    const uint32_t fraction = static_cast<uint32_t>(v - (whole << 32));
    if (whole < -1100) return 0.0;
    if (whole > 1100) return std::numeric_limits<double>::infinity();
    const double r = static_cast<double>(fraction & 0xFFFFFFu) * 0x1p-32;
    return std::ldexp(kPowers[fraction >> 24] * small_power(r), static_cast<int>(whole));
}

double exp2_portable(double y)
{
    if (!(y > -1100.0)) return 0.0;
    if (y > 1100.0) return std::numeric_limits<double>::infinity();
    const double whole = std::floor(y);
    const double fraction = y - whole;  // exact: |y| is far below 2^52
    const double scaled = fraction * 256.0;
    const int j = static_cast<int>(scaled);
    const double r = (scaled - j) * (1.0 / 256);
    return std::ldexp(kPowers[j] * small_power(r), static_cast<int>(whole));
}

double log2_portable(double x)
{
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    int e = 0;
    double m = std::frexp(x, &e);  // m in [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        e -= 1;
    }
    // ln m = 2 atanh(z) with |z| <= 0.1716, so z^2 <= 0.0295 and 13 terms
    // leave less than 2^-64.
    const double z = (m - 1.0) / (m + 1.0), z2 = z * z;
    double sum = 0.0;
    for (int n = 25; n >= 3; n -= 2) sum = (sum + 1.0 / n) * z2;
    const double ln_m = 2.0 * z * (1.0 + sum);
    return e + ln_m * (1.0 / kLn2);
}

double lgamma_portable(double x)
{
    // Shifted up to 15 or more, where Stirling's series to x^-9 is within
    // 2^-50 of the value.
    double shift = 0.0, product = 1.0;
    while (x < 15.0) {
        product *= x;
        x += 1.0;
        if (product > 1e280) {
            shift += log_portable(product);
            product = 1.0;
        }
    }
    shift += log_portable(product);
    const double inverse = 1.0 / x, inverse2 = inverse * inverse;
    const double series =
        inverse * (1.0 / 12 - inverse2 * (1.0 / 360 - inverse2 * (1.0 / 1260 - inverse2 * (1.0 / 1680 - inverse2 / 1188))));
    return (x - 0.5) * log_portable(x) - x + 0.91893853320467274178 + series - shift;
}
