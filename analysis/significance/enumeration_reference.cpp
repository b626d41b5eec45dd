#include "enumeration_reference.h"

#include <cmath>

#include "pair_counts.h"

namespace {

struct Walk {
    const std::vector<uint32_t>& rows;
    const std::vector<uint32_t>& cols;
    uint64_t limit;
    const std::function<void(const std::vector<uint32_t>&, long double)>& visit;
    std::vector<uint32_t> cells, row_left, col_left;
    long double log_constant = 0;
    uint64_t visited = 0;

    // Fills cell (r, c) with every value the sums leave, row after row; the
    // last cell of a row and the last row follow from the sums.
    bool fill(uint32_t r, uint32_t c)
    {
        const uint32_t kr = static_cast<uint32_t>(rows.size()), kc = static_cast<uint32_t>(cols.size());
        if (r + 1 == kr) {
            for (uint32_t j = 0; j < kc; ++j) cells[r * kc + j] = col_left[j];
            if (visited == limit) return false;
            ++visited;
            long double log_p = log_constant;
            for (uint32_t n : cells) log_p -= std::lgamma(static_cast<long double>(n) + 1);
            visit(cells, std::exp(log_p));
            return true;
        }
        if (c + 1 == kc) {
            if (row_left[r] > col_left[c]) return true;
            cells[r * kc + c] = row_left[r];
            col_left[c] -= row_left[r];
            const bool going = fill(r + 1, 0);
            col_left[c] += row_left[r];
            return going;
        }
        const uint32_t most = std::min(row_left[r], col_left[c]);
        for (uint32_t n = 0; n <= most; ++n) {
            cells[r * kc + c] = n;
            row_left[r] -= n;
            col_left[c] -= n;
            const bool going = fill(r, c + 1);
            row_left[r] += n;
            col_left[c] += n;
            if (!going) return false;
        }
        return true;
    }
};

}  // namespace

bool for_each_table(const std::vector<uint32_t>& rows, const std::vector<uint32_t>& cols, uint64_t limit,
                    const std::function<void(const std::vector<uint32_t>& cells, long double probability)>& visit)
{
    Walk walk{rows, cols, limit, visit, std::vector<uint32_t>(rows.size() * cols.size()), rows, cols};
    uint64_t N = 0;
    for (uint32_t a : rows) {
        walk.log_constant += std::lgamma(static_cast<long double>(a) + 1);
        N += a;
    }
    for (uint32_t b : cols) walk.log_constant += std::lgamma(static_cast<long double>(b) + 1);
    walk.log_constant -= std::lgamma(static_cast<long double>(N) + 1);
    if (rows.empty() || cols.empty()) return true;
    return walk.fill(0, 0);
}

EnumeratedNull enumerate_null_reference(const SignificanceTables& tables, const std::vector<uint32_t>& rows,
                                        const std::vector<uint32_t>& cols, int64_t T_obs, uint64_t limit)
{
    EnumeratedNull null;
    uint64_t N = 0;
    for (uint32_t a : rows) N += a;
    const auto x_log2_x = [](long double x) { return x > 1 ? x * std::log2(x) : 0.0L; };
    long double margins = x_log2_x(N);
    for (uint32_t a : rows) margins -= x_log2_x(a);
    for (uint32_t b : cols) margins -= x_log2_x(b);
    null.complete = for_each_table(rows, cols, limit, [&](const std::vector<uint32_t>& cells, long double probability) {
        const PairCounts pair{static_cast<uint32_t>(rows.size()), static_cast<uint32_t>(cols.size()), rows.data(),
                              cols.data(), cells.data()};
        if (pair_statistic(tables, pair) >= T_obs) null.p += probability;
        long double mi = margins;
        for (uint32_t n : cells) mi += x_log2_x(n);
        null.mean_mi += probability * mi / static_cast<long double>(N);
        null.total += probability;
        ++null.tables;
    });
    return null;
}
