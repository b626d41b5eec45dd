// The numerical ground of the significance test: fixed-point logarithms,
// the portable exponentials and logarithms, and the chi-square tail against
// values recorded from SciPy 1.10 (scipy.stats.chi2.logsf / log 2).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "significance/chi_square_tail.h"
#include "significance/fixed_log2.h"
#include "significance/portable_math.h"

namespace {

TEST(FixedLog2, MatchesLongDoubleLogarithmsToSixtyBits)
{
    // Powers of two are exact; everything else within 2^-58 of log2l (whose
    // own error is about 2^-60 at these sizes).
    for (uint64_t e = 0; e < 62; ++e) EXPECT_EQ(log2_q62(uint64_t{1} << e), static_cast<unsigned __int128>(e) << 62);
    std::mt19937_64 random(3);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t k = 1 + (i < 5000 ? uint64_t(i) : random() >> (random() % 62 + 2));
        const long double exact = std::log2(static_cast<long double>(k));
        const long double got = static_cast<long double>(log2_q62(k)) * 0x1p-62L;
        ASSERT_LE(std::fabs(got - exact), 0x1p-58L) << k;
    }
}

TEST(FixedLog2, TablesAreRoundedToHalfAUnit)
{
    const SignificanceTables tables = make_significance_tables(70000);
    ASSERT_EQ(tables.x_log2_x.size(), 70001u);
    EXPECT_EQ(tables.x_log2_x[0], 0);
    EXPECT_EQ(tables.x_log2_x[1], 0);
    EXPECT_EQ(tables.x_log2_x[2], int64_t{2} << 32);
    EXPECT_EQ(tables.x_log2_x[1024], int64_t{10240} << 32);
    EXPECT_EQ(tables.log2_factorial[4], int64_t{0x495C01A3A});  // round(log2(24) * 2^32)
    for (uint32_t k = 2; k <= 70000; k += k < 300 ? 1 : 97) {
        const long double x_log2_x = k * std::log2(static_cast<long double>(k)) * 0x1p32L;
        const long double log2_factorial = std::lgamma(k + 1.0L) / std::log(2.0L) * 0x1p32L;
        ASSERT_LE(std::fabs(tables.x_log2_x[k] - x_log2_x), 0.5L + 1e-3L) << k;
        ASSERT_LE(std::fabs(tables.log2_factorial[k] - log2_factorial), 0.5L + 1e-2L) << k;
    }
}

TEST(PortableMath, AgreesWithTheLibraryToAFewUnitsInTheLastPlace)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> exponent(-1070.0, 1020.0);
    for (int i = 0; i < 200000; ++i) {
        const double y = exponent(random);
        const double expected = std::exp2(y);
        if (expected > 1e-300) {
            ASSERT_NEAR(exp2_portable(y) / expected, 1.0, 1e-15) << y;
        }
        const double x = std::exp2(exponent(random));
        ASSERT_NEAR(log2_portable(x), std::log2(x), 1e-15 * std::max(1.0, std::fabs(std::log2(x)))) << x;
        const int64_t v = static_cast<int64_t>(exponent(random) * 0x1p32);
        const double fixed_expected = std::exp2(static_cast<double>(v) * 0x1p-32);
        if (fixed_expected > 1e-300) {
            ASSERT_NEAR(exp2_fixed(v) / fixed_expected, 1.0, 1e-15) << v;
        }
        const double g = std::exp2(exponent(random) / 100.0);
        ASSERT_NEAR(lgamma_portable(g), std::lgamma(g), 3e-14 * std::max(1.0, std::fabs(std::lgamma(g)))) << g;
    }
    EXPECT_EQ(exp2_fixed(int64_t{-1200} << 32), 0.0);
    EXPECT_EQ(exp2_portable(-2000.0), 0.0);
    EXPECT_EQ(log2_portable(0.0), -INFINITY);
    EXPECT_EQ(exp2_fixed(int64_t{5} << 32), 32.0);
    EXPECT_EQ(log2_portable(0x1p-1074), -1074.0);
}

struct TailCase {
    double df, x, log2_tail;
};

TEST(ChiSquareTail, MatchesSciPyFromTheBulkToTheFarTail)
{
    const TailCase cases[] = {
        {1, 0.5, -1.06039691201416},    {1, 4, -4.45798127697188},    {1, 25, -20.7341984740077},
        {1, 150, -112.15174817916},     {2, 10, -7.21347520444482},   {3, 0.1, -0.0118244331437737},
        {4, 60, -38.326654916282},      {9, 30, -11.1544060796094},   {16, 70, -26.5784526240993},
        {16, 200, -109.95816251662},    {40, 38, -0.834937334162648}, {40, 150, -46.1968950491768},
        {144, 130, -0.336263462427752}, {288, 800, -162.834167567617}, {2.5, 7, -4.37082957831418},
        {0.3, 0.05, -1.37445288538971}, {11.75, 90, -44.5884811425657},
        // Beyond the double range: erfc through scipy.special.log_ndtr, and
        // the exponential law of two degrees of freedom.
        {1, 3000, -2170.144163289129},  {2, 2000, -1442.6950408889634},
    };
    for (const TailCase& c : cases) {
        const double got = log2_chi_square_tail(c.df, c.x);
        EXPECT_NEAR(got, c.log2_tail, 1e-11 * std::max(1.0, std::fabs(c.log2_tail))) << c.df << " " << c.x;
    }
    EXPECT_EQ(log2_chi_square_tail(5, 0.0), 0.0);
    EXPECT_EQ(log2_chi_square_tail(5, -3.0), 0.0);
}

}  // namespace
