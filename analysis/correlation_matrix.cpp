#include "p_libdata.h"

#include <cmath>
#include <limits>

namespace {

// 100 times a value, rounded half away from zero, narrowed to the cell's byte.
// NaN and results outside the 32-bit range store 0.
int8_t cell_value(long double x)
{
    double rounded;
    if (x > 0)
        rounded = std::floor(static_cast<double>(x + 0.5L));
    else
        rounded = std::ceil(static_cast<double>(static_cast<float>(x)) - 0.5);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return 0;
    const auto low_byte = static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(rounded)));
    return static_cast<int8_t>(low_byte);
}

// base raised to an integer power by squaring; a negative power gives the
// reciprocal of the power of the magnitude.
long double integer_power(float base, int32_t power)
{
    uint32_t bits = power < 0 ? 0u - static_cast<uint32_t>(power) : static_cast<uint32_t>(power);
    long double square = base;
    long double result = 1.0L;
    while (bits != 0) {
        if (bits & 1u) result *= square;
        bits >>= 1;
        if (bits != 0) square *= square;
    }
    if (power >= 0) return result;
    if (result == 0) return std::copysign(std::numeric_limits<long double>::infinity(), result);
    return 1.0L / result;
}

}  // namespace

long double gene_correlation(const GeneRecord* A, const GeneRecord* B)
{
    if (A->_ncols == 0) return 0;
    uint32_t m = 0;
    long double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    for (uint32_t k = 0; k < A->_ncols; ++k) {
        if (A->_mask[k] == 0 || B->_mask[k] == 0) continue;
        const long double a = A->_values[k];
        const long double b = B->_values[k];
        ++m;
        sa += a;
        sb += b;
        sab += a * b;
        saa += a * a;
        sbb += b * b;
    }
    if (m <= 2) return 0;

    const long double mA = sa / m, mB = sb / m, mAB = sab / m, mAA = saa / m, mBB = sbb / m;
    const float mAf = static_cast<float>(mA);
    const float mBf = static_cast<float>(mB);
    const float mABf = static_cast<float>(mAB);
    const float mBBf = static_cast<float>(mBB);

    // B's variance comes from single-precision moments, A's does not: a constant
    // gene therefore has variance 0 as A but a rounding residue as B.
    const long double varA = mAA - mA * mA;
    const long double varB = mBBf - static_cast<long double>(mBf) * mBf;
    long double sdA = std::sqrt(varA);
    long double sdB = std::sqrt(varB);
    if (sdA == 0) sdA = 1e-5f;
    if (sdB == 0) sdB = 1e-5f;

    const float meanProduct = static_cast<float>(static_cast<long double>(mAf) * mBf);
    const long double cov = static_cast<long double>(mABf) - meanProduct;
    return cov / (sdA * sdB);
}

void build_correlation_matrix(GeneTable gs, uint8_t* link_counts, float* corr_sums,
                              const uint32_t& n, int32_t power, const float& threshold,
                              AssocMatrix MI)
{
    const double exponent = power == 0 ? std::numeric_limits<double>::infinity() : 1.0 / power;
    const float cut = static_cast<float>(std::pow(static_cast<double>(threshold), exponent));
    for (uint32_t k = 0; k < n; ++k) {
        link_counts[k] = 0;
        corr_sums[k] = 0.0f;
    }
    for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = j + 1; i < n; ++i) {
            const long double r = gene_correlation(&gs[j], &gs[i]);
            const float rf = static_cast<float>(r);
            MI[j][i] = cell_value(100 * r);
            if (!(std::fabs(rf) > cut)) continue;
            MI[i][j] = cell_value(100 * integer_power(rf, power));
            link_counts[j] = static_cast<uint8_t>(link_counts[j] + 1);
            link_counts[i] = static_cast<uint8_t>(link_counts[i] + 1);
            corr_sums[j] += rf;
            corr_sums[i] += rf;
        }
    }
}
