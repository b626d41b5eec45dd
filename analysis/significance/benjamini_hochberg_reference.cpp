#include "benjamini_hochberg_reference.h"

#include <algorithm>
#include <numeric>

#include "always_assert.h"

BenjaminiHochberg benjamini_hochberg_reference(const std::vector<double>& p, double Q, uint64_t m)
{
    ALWAYS_ASSERT("benjamini_hochberg_reference", m >= p.size());
    BenjaminiHochberg result;
    std::vector<size_t> order(p.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return p[x] < p[y]; });
    // Compared as m p_(k) <= k Q in long double, so that the test at the
    // cut-off is not decided by the rounding of k Q / m.
    const long double tests = static_cast<long double>(m);
    size_t last = 0;  // the largest rank k with m p_(k) <= k Q, 0 for none
    for (size_t k = 1; k <= order.size(); ++k)
        if (tests * p[order[k - 1]] <= static_cast<long double>(k) * Q) last = k;
    result.q.assign(p.size(), 1.0);
    long double running = 1.0L;
    for (size_t k = order.size(); k >= 1; --k) {
        running = std::min(running, std::min(1.0L, tests * p[order[k - 1]] / static_cast<long double>(k)));
        result.q[order[k - 1]] = static_cast<double>(running);
    }
    if (last == 0) return result;
    result.cutoff = p[order[last - 1]];
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] <= result.cutoff) result.listed.push_back(i);
    return result;
}
