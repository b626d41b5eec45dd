#include "fixed_log2.h"

#include "always_assert.h"


unsigned __int128 log2_q62(uint64_t k)
{
    ALWAYS_ASSERT("fixed_log2", k >= 1 && k < (uint64_t{1} << 62));
    const int e = 63 - __builtin_clzll(k);
    // The mantissa in [1, 2) with 62 fraction bits; each squaring yields one
    // bit of the logarithm. Rounding every square keeps the error of all 62
    // bits together within 2^-60 (an error made at bit i weighs 2^-i).
    uint64_t m = k << (62 - e);
    uint64_t fraction = 0;
    for (int bit = 61; bit >= 0; --bit) {
        const unsigned __int128 square = static_cast<unsigned __int128>(m) * m;
        m = static_cast<uint64_t>((square + (static_cast<unsigned __int128>(1) << 61)) >> 62);
        if (m >= (uint64_t{1} << 63)) {
            fraction |= uint64_t{1} << bit;
            m >>= 1;
        }
    }
    return (static_cast<unsigned __int128>(e) << 62) + fraction;
}

SignificanceTables make_significance_tables(uint32_t N)
{
    ALWAYS_ASSERT("fixed_log2", N < (uint32_t{1} << 31));
    SignificanceTables tables;
    tables.N = N;
    tables.x_log2_x.assign(uint64_t{N} + 1, 0);
    tables.log2_factorial.assign(uint64_t{N} + 1, 0);
    const unsigned __int128 half_unit = static_cast<unsigned __int128>(1) << 29;
    // A composite's logarithm is the sum of two smaller ones (exact in fixed
    // point, so its error stays a few 2^-62), which spares the bit-by-bit
    // loop for all but the primes.
    std::vector<uint32_t> least_factor(uint64_t{N} + 1, 0);
    std::vector<unsigned __int128> log2_of(uint64_t{N} + 1, 0);
    unsigned __int128 factorial = 0;  // log2 k! in units of 2^-62
    for (uint64_t k = 2; k <= N; ++k) {
        if (least_factor[k] == 0) {
            least_factor[k] = static_cast<uint32_t>(k);
            for (uint64_t multiple = k * k; multiple <= N; multiple += k)
                if (least_factor[multiple] == 0) least_factor[multiple] = static_cast<uint32_t>(k);
        }
        const uint32_t p = least_factor[k];
        log2_of[k] = p == k ? log2_q62(k) : log2_of[p] + log2_of[k / p];
        factorial += log2_of[k];
        tables.x_log2_x[k] = static_cast<int64_t>((log2_of[k] * k + half_unit) >> 30);
        tables.log2_factorial[k] = static_cast<int64_t>((factorial + half_unit) >> 30);
    }
    return tables;
}
