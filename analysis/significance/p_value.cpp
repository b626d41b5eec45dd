#include "p_value.h"

#include <algorithm>

#include "chi_square_approximation.h"
#include "exact_tail.h"
#include "portable_math.h"

namespace {

// Below this the walk's probabilities would leave the double range; such a
// pair is far past any cut-off anyway.
constexpr double kExactFloor = -1000.0;

bool exact_worth_trying(const GeneMargin& a, const GeneMargin& b, const PValueSettings& settings)
{
    if (a.k == 2 && b.k == 2) return true;  // one hypergeometric sum
    auto walkable = [&](const GeneMargin& rows) {
        const uint64_t N = margin_total(rows);
        return (N <= settings.exact_small_table || N - rows.counts[0] <= settings.exact_exception_limit) &&
               margin_state_space(rows) <= settings.exact_state_limit;
    };
    return walkable(a) || walkable(b);
}

}  // namespace

PairPValue margins_p_value(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T,
                           int64_t log2_p_table, const PValueSettings& settings)
{
    if (a.k <= 1 || b.k <= 1) return {0.0, PValueRoute::Constant};
    const double table_floor = std::min(0.0, static_cast<double>(log2_p_table) * kFixedUnit);
    if (table_floor >= kExactFloor && exact_worth_trying(a, b, settings)) {
        const ExactTail exact = exact_tail(tables, a, b, T, settings.exact_budget);
        if (exact.complete) return {std::max(exact.log2_p, table_floor), PValueRoute::Exact};
    }
    const double approximate = approximate_log2_p(tables, a, b, T);
    return {std::min(0.0, std::max(approximate, table_floor)), PValueRoute::ChiSquare};
}

PairPValue margins_p_value_to_level(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b,
                                    int64_t T, int64_t log2_p_table, double log2_level, const PValueSettings& settings,
                                    uint64_t walk_steps)
{
    if (a.k <= 1 || b.k <= 1) return {0.0, PValueRoute::Constant};
    const double table_floor = std::min(0.0, static_cast<double>(log2_p_table) * kFixedUnit);
    if (table_floor >= kExactFloor && exact_worth_trying(a, b, settings)) {
        // A walk cut short of the budget visits the same tables in the same
        // order as far as it goes, so what it finishes is the same.
        const uint64_t budget = std::min(settings.exact_budget, walk_steps);
        const ExactTail exact = exact_tail_until(tables, a, b, T, budget, log2_level);
        if (exact.complete) return {std::max(exact.log2_p, table_floor), PValueRoute::Exact};
        if (exact.above) {
            // Had the walk gone on, it would have given at least its tail so
            // far, or run out of budget and given the approximation.
            const double approximate = std::min(0.0, approximate_log2_p(tables, a, b, T));
            const double bound = std::max(std::min(exact.log2_p, approximate), table_floor);
            if (bound > log2_level) return {bound, PValueRoute::Above};
        }
        if (budget < settings.exact_budget) return {table_floor, PValueRoute::Unsettled};
        return margins_p_value(tables, a, b, T, log2_p_table, settings);
    }
    const double approximate = approximate_log2_p(tables, a, b, T);
    return {std::min(0.0, std::max(approximate, table_floor)), PValueRoute::ChiSquare};
}

PairPValue pair_p_value_to_level(const SignificanceTables& tables, const PairCounts& pair, double log2_level,
                                 const PValueSettings& settings)
{
    const GeneMargin a = make_margin(pair.rows, pair.kr), b = make_margin(pair.cols, pair.kc);
    return margins_p_value_to_level(tables, a, b, pair_statistic(tables, pair), table_log2_probability(tables, pair),
                                    log2_level, settings);
}

PairPValue pair_p_value(const SignificanceTables& tables, const PairCounts& pair, const PValueSettings& settings)
{
    const GeneMargin a = make_margin(pair.rows, pair.kr), b = make_margin(pair.cols, pair.kc);
    return margins_p_value(tables, a, b, pair_statistic(tables, pair), table_log2_probability(tables, pair), settings);
}

bool p_value_tries_walk(const GeneMargin& a, const GeneMargin& b, const PValueSettings& settings)
{
    return a.k > 1 && b.k > 1 && exact_worth_trying(a, b, settings);
}

double p_value_of(const PairPValue& p) { return exp2_portable(p.log2_p); }
