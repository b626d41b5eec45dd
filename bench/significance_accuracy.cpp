// Measures the pair p-value against its references and times it:
//  1. per margin class and sample count (4 to 100,000), the worst and
//     median ratio p_method / p_reference over the tables whose reference
//     p-value is at most 1e-4, the reference being the exact walk run to
//     the end where it finishes, a long Monte Carlo run where it does not;
//  2. where the method takes the approximation and the exact walk still
//     finishes, the candidate approximations side by side;
//  3. the cost per pair of the cheap bounds and of the full p-value, on
//     microarray-like and single-cell-like tables.
// Usage: significance_accuracy [--quick] [--section N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "significance/chi_square_approximation.h"
#include "significance/chi_square_tail.h"
#include "significance/exact_tail.h"
#include "significance/expected_mi.h"
#include "significance/p_value.h"
#include "significance/p_value_bounds.h"
#include "significance/permutation_monte_carlo.h"
#include "significance/portable_math.h"
#include "splitmix_random.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A generated pair: both genes' bins per sample.
struct Labels {
    std::vector<uint8_t> a, b;
};

uint8_t draw(Random& random, const std::vector<double>& cumulative)
{
    const double u = random.uniform() * cumulative.back();
    return static_cast<uint8_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin());
}

std::vector<double> weights(Random& random, const std::string& shape, uint32_t k)
{
    std::vector<double> w(k, 1.0);
    if (shape == "skewed") {
        double x = 1.0;
        for (double& v : w) {
            v = x;
            x *= random.uniform(0.3, 0.7);
        }
    }
    std::vector<double> cumulative(k);
    double sum = 0.0;
    for (uint32_t i = 0; i < k; ++i) cumulative[i] = sum += w[i];
    return cumulative;
}

// A rare gene: every sample in bin 0 but `exceptions` of them, in bins 1
// and 2.
std::vector<uint8_t> rare_gene(Random& random, uint32_t N, uint32_t exceptions)
{
    std::vector<uint8_t> gene(N, 0);
    for (uint32_t i = 0; i < exceptions; ++i) gene[random.next() % N] = static_cast<uint8_t>(1 + random.next() % 2);
    return gene;
}

// Margin classes. Dependence q: the share of samples (or of the rare
// gene's exceptions) where the second gene follows the first.
Labels generate(Random& random, const std::string& cls, uint32_t N, double q)
{
    Labels pair;
    if (cls == "rare-one" || cls == "rare-both") {
        pair.a = rare_gene(random, N, 1 + static_cast<uint32_t>(random.next() % 3));
        if (cls == "rare-both") {
            pair.b = rare_gene(random, N, 1 + static_cast<uint32_t>(random.next() % 3));
        } else {
            const uint32_t k = 2 + static_cast<uint32_t>(random.next() % 5);
            const std::vector<double> cumulative = weights(random, random.uniform() < 0.5 ? "even" : "skewed", k);
            pair.b.resize(N);
            for (uint8_t& x : pair.b) x = draw(random, cumulative);
        }
        for (uint32_t s = 0; s < N; ++s)
            if (pair.a[s] != 0 && random.uniform() < q) pair.b[s] = cls == "rare-both" ? pair.a[s] : 9;
        return pair;
    }
    uint32_t ka, kb;
    std::string shape = cls;
    if (cls == "many-bins") {
        ka = 10 + static_cast<uint32_t>(random.next() % 8);
        kb = 10 + static_cast<uint32_t>(random.next() % 8);
        shape = "skewed";
    } else {
        ka = (cls == "even" ? 2 : 3) + static_cast<uint32_t>(random.next() % 5);
        kb = (cls == "even" ? 2 : 3) + static_cast<uint32_t>(random.next() % 5);
    }
    const std::vector<double> ca = weights(random, shape, ka), cb = weights(random, shape, kb);
    pair.a.resize(N);
    pair.b.resize(N);
    for (uint32_t s = 0; s < N; ++s) {
        pair.a[s] = draw(random, ca);
        pair.b[s] = random.uniform() < q ? static_cast<uint8_t>(pair.a[s] * kb / ka) : draw(random, cb);
    }
    return pair;
}

struct Counted {
    uint32_t rows[kMaxBins] = {}, cols[kMaxBins] = {}, joint[kMaxBins * kMaxBins] = {};
    explicit Counted(const Labels& pair)
    {
        for (size_t s = 0; s < pair.a.size(); ++s) {
            const uint8_t x = std::min<uint8_t>(pair.a[s], kMaxBins - 1), y = std::min<uint8_t>(pair.b[s], kMaxBins - 1);
            ++rows[x];
            ++cols[y];
            ++joint[x * kMaxBins + y];
        }
    }
    PairCounts pair() const { return {kMaxBins, kMaxBins, rows, cols, joint}; }
};

struct Stats {
    std::vector<double> ratios;  // log2 p_method / p_reference
    uint64_t exact_route = 0, approximate_route = 0, exact_reference = 0, monte_carlo_reference = 0;
    uint64_t no_reference = 0, cases = 0;
};

void print_ratios(const char* label, std::vector<double> r)
{
    if (r.empty()) {
        std::printf("%-34s %5s\n", label, "-");
        return;
    }
    std::sort(r.begin(), r.end());
    std::printf("%-34s %5zu %9.3g %9.3g %9.3g\n", label, r.size(), std::exp2(r.front()), std::exp2(r[r.size() / 2]),
                std::exp2(r.back()));
}

void accuracy(bool quick)
{
    std::printf("== 1. p_method / p_reference where p_reference <= 1e-4 (worst low, median, worst high)\n");
    std::printf("   reference: the exact walk run to the end, else Monte Carlo (ratio to its estimate)\n");
    std::printf("%-8s %-10s %5s %5s %5s %5s %5s %5s %9s %9s %9s\n", "N", "class", "cases", "tail", "exact", "chi2",
                "ref=ex", "ref=mc", "low", "median", "high");
    const uint32_t sizes[] = {4, 8, 16, 32, 64, 128, 271, 1000, 10000, 100000};
    const char* classes[] = {"rare-one", "rare-both", "even", "skewed", "many-bins"};
    const SignificanceTables tables = make_significance_tables(100000);
    const int per_class = quick ? 8 : 30;
    for (uint32_t N : sizes) {
        for (const char* cls : classes) {
            Random random(1000 * N + std::strlen(cls));
            Stats stats;
            std::vector<double> approximate_ratios;
            // Dependence from weak to near copy, so that the tables spread
            // over the tail.
            const double ladder[] = {0.3, 0.5, 0.7, 0.85, 0.95, 0.99};
            for (int i = 0; i < per_class; ++i) {
                const Counted counted(generate(random, cls, N, ladder[i % 6]));
                const PairCounts pair = counted.pair();
                const GeneMargin a = make_margin(pair.rows, kMaxBins), b = make_margin(pair.cols, kMaxBins);
                if (a.k < 2 || b.k < 2) continue;
                ++stats.cases;
                const int64_t T = pair_statistic(tables, pair);
                const PairPValue p = pair_p_value(tables, pair);
                double reference = 0.0;
                bool exact_reference = false;
                if (p.route == PValueRoute::Exact) {
                    reference = p.log2_p;
                    exact_reference = true;
                } else {
                    const ExactTail exact = exact_tail(tables, a, b, T, quick ? 5000000 : 50000000);
                    if (exact.complete) {
                        reference = exact.log2_p;
                        exact_reference = true;
                    } else if (uint64_t{N} * (quick ? 100000 : 1000000) <= 20000000000ull) {
                        const MonteCarloTail mc =
                            permutation_monte_carlo(tables, a, b, T, quick ? 100000 : 1000000, 7 + i);
                        if (mc.hits < 20) {
                            ++stats.no_reference;
                            continue;
                        }
                        reference = std::log2(mc.p());
                    } else {
                        ++stats.no_reference;
                        continue;
                    }
                }
                // Past the double range the walk's sum underflows; such
                // tables are far beyond any cut-off.
                if (reference > std::log2(1e-4) || reference < -1000.0) continue;
                stats.ratios.push_back(p.log2_p - reference);
                (p.route == PValueRoute::Exact ? stats.exact_route : stats.approximate_route) += 1;
                (exact_reference ? stats.exact_reference : stats.monte_carlo_reference) += 1;
            }
            char label[64];
            std::snprintf(label, sizeof label, "%-8u %-10s %5llu %5zu %5llu %5llu %5llu %5llu", N, cls,
                          static_cast<unsigned long long>(stats.cases), stats.ratios.size(),
                          static_cast<unsigned long long>(stats.exact_route),
                          static_cast<unsigned long long>(stats.approximate_route),
                          static_cast<unsigned long long>(stats.exact_reference),
                          static_cast<unsigned long long>(stats.monte_carlo_reference));
            std::vector<double> r = stats.ratios;
            if (r.empty()) {
                std::printf("%s %9s\n", label, "-");
            } else {
                std::sort(r.begin(), r.end());
                std::printf("%s %9.3g %9.3g %9.3g\n", label, std::exp2(r.front()), std::exp2(r[r.size() / 2]),
                            std::exp2(r.back()));
            }
            std::fflush(stdout);
        }
    }
}

// Microarray-like and single-cell-like genes, the same families as the
// tests use (no dependence, or a shared factor of weight w).
std::vector<std::vector<uint8_t>> realistic_genes(bool single_cell, uint32_t genes, uint32_t N, uint64_t seed)
{
    Random random(seed);
    std::vector<double> factor(N);
    for (double& x : factor) x = single_cell ? random.uniform() : random.normal();
    std::vector<std::vector<uint8_t>> table;
    for (uint32_t g = 0; g < genes; ++g) {
        std::vector<uint8_t> gene(N, 0);
        const double w = g % 3 == 0 ? 0.8 : 0.0;
        if (!single_cell) {
            const double mean = random.uniform(4.0, 14.0), spread = random.uniform(0.15, 1.2);
            for (uint32_t s = 0; s < N; ++s) {
                const double v = mean + spread * (w * factor[s] + std::sqrt(1 - w * w) * random.normal());
                gene[s] = random.uniform() < 0.02 || !(v > 0) ? 0 : v >= 16 ? 16 : static_cast<uint8_t>(v);
            }
        } else if (g % 10 == 3) {
            for (uint64_t i = 0, n = 1 + random.next() % 5; i < n; ++i) gene[random.next() % N] = 1;
        } else {
            const double zeros = random.uniform(0.85, 0.97), mean = random.uniform(0.5, 4.0);
            for (uint32_t s = 0; s < N; ++s) {
                const double u = random.uniform() < w ? factor[s] : random.uniform();
                if (u < zeros) continue;
                uint32_t count = 1;
                while (count < 16 && random.uniform() < mean / (mean + 1)) ++count;
                gene[s] = static_cast<uint8_t>(count);
            }
        }
        table.push_back(gene);
    }
    return table;
}

void approximations(bool quick)
{
    std::printf("\n== 2. where the method approximates and the exact walk still finishes: p_candidate / p_exact\n");
    std::printf("%-34s %5s %9s %9s %9s\n", "table kind, candidate", "n", "low", "median", "high");
    const SignificanceTables tables = make_significance_tables(400);
    for (int single_cell = 0; single_cell < 2; ++single_cell) {
        const uint32_t N = single_cell ? 271 : 128;
        const auto genes = realistic_genes(single_cell, quick ? 40 : 90, N, 5);
        std::vector<double> r[4];
        for (size_t i = 0; i < genes.size(); ++i) {
            for (size_t j = i + 1; j < genes.size(); ++j) {
                const Counted counted(Labels{genes[i], genes[j]});
                const PairCounts pair = counted.pair();
                const PairPValue p = pair_p_value(tables, pair);
                if (p.route != PValueRoute::ChiSquare) continue;
                const GeneMargin a = make_margin(pair.rows, kMaxBins), b = make_margin(pair.cols, kMaxBins);
                const int64_t T = pair_statistic(tables, pair);
                const ExactTail exact = exact_tail(tables, a, b, T, quick ? 2000000 : 20000000);
                if (!exact.complete || exact.log2_p > std::log2(1e-4)) continue;
                const double df = (a.k - 1.0) * (b.k - 1.0), G = 2 * kLn2 * T * kFixedUnit;
                const double EG = 2 * kLn2 * expected_statistic(tables, a, b) * kFixedUnit;
                r[0].push_back(log2_chi_square_tail(df, G) - exact.log2_p);
                r[1].push_back(log2_chi_square_tail(df, G / williams_factor(a, b)) - exact.log2_p);
                r[2].push_back(log2_chi_square_tail(df, G * df / EG) - exact.log2_p);
                r[3].push_back(p.log2_p - exact.log2_p);
            }
        }
        const char* kind = single_cell ? "single-cell 271" : "microarray 128";
        const char* names[] = {"chi-square, G", "chi-square, G / Williams", "chi-square, G df / E[G]",
                               "method (G / max(1, min(q, E[G]/df)))"};
        for (int c = 0; c < 4; ++c) {
            char label[80];
            std::snprintf(label, sizeof label, "%s, %s", kind, names[c]);
            print_ratios(label, r[c]);
        }
    }
}

void costs(bool quick)
{
    std::printf("\n== 3. cost per pair (one thread)\n");
    for (int single_cell = 0; single_cell < 2; ++single_cell) {
        const uint32_t N = single_cell ? 271 : 128;
        const SignificanceTables tables = make_significance_tables(N);
        const auto genes = realistic_genes(single_cell, quick ? 120 : 300, N, 9);
        struct Compact {
            uint32_t kr, kc;
            std::vector<uint32_t> rows, cols, joint;
        };
        std::vector<Compact> pairs;
        std::vector<GeneBoundTerms> terms;
        for (const auto& g : genes) {
            uint32_t counts[kMaxBins] = {};
            for (uint8_t x : g) ++counts[x];
            terms.push_back(gene_bound_terms(tables, make_margin(counts, kMaxBins)));
        }
        std::vector<std::pair<uint32_t, uint32_t>> index;
        for (size_t i = 0; i < genes.size(); ++i) {
            for (size_t j = i + 1; j < genes.size(); ++j) {
                const Counted counted(Labels{genes[i], genes[j]});
                // The engine's form: only the occupied bins.
                Compact c{0, 0, {}, {}, {}};
                std::vector<uint32_t> r_of, c_of;
                for (uint32_t x = 0; x < kMaxBins; ++x)
                    if (counted.rows[x]) r_of.push_back(x);
                for (uint32_t y = 0; y < kMaxBins; ++y)
                    if (counted.cols[y]) c_of.push_back(y);
                c.kr = static_cast<uint32_t>(r_of.size());
                c.kc = static_cast<uint32_t>(c_of.size());
                for (uint32_t x : r_of) c.rows.push_back(counted.rows[x]);
                for (uint32_t y : c_of) c.cols.push_back(counted.cols[y]);
                for (uint32_t x : r_of)
                    for (uint32_t y : c_of) c.joint.push_back(counted.joint[x * kMaxBins + y]);
                pairs.push_back(c);
                index.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j)});
            }
        }
        const int rounds = 20;
        int64_t sink = 0;
        Clock::time_point start = Clock::now();
        for (int round = 0; round < rounds; ++round)
            for (const auto& [i, j] : index) sink += margins_log2_p_floor(tables, terms[i], terms[j]);
        const double margins_ns = seconds_since(start) * 1e9 / (rounds * double(index.size()));
        start = Clock::now();
        for (int round = 0; round < rounds; ++round)
            for (const Compact& c : pairs)
                sink += table_log2_p_floor(tables, {c.kr, c.kc, c.rows.data(), c.cols.data(), c.joint.data()});
        const double table_ns = seconds_since(start) * 1e9 / (rounds * double(pairs.size()));
        start = Clock::now();
        for (int round = 0; round < rounds; ++round)
            for (const Compact& c : pairs)
                sink += p_level(table_log2_p_floor(tables, {c.kr, c.kc, c.rows.data(), c.cols.data(), c.joint.data()}), 64);
        const double level_ns = seconds_since(start) * 1e9 / (rounds * double(pairs.size()));
        std::printf("%s, %zu genes, %zu pairs (a third of the genes share a factor):\n",
                    single_cell ? "single-cell 271 cells" : "microarray 128 samples", genes.size(), pairs.size());
        std::printf("  margins bound %.1f ns, observed-table bound %.1f ns, with its level %.1f ns\n", margins_ns,
                    table_ns, level_ns);
        // How far below the p-value the bounds sit, in bits: over all pairs
        // and over those with p <= 1e-4 (the ones a cut-off is decided on).
        {
            std::vector<double> gap_table_all, gap_table_tail, gap_margins_tail;
            for (size_t n = 0; n < pairs.size(); ++n) {
                const Compact& c = pairs[n];
                const PairCounts pc{c.kr, c.kc, c.rows.data(), c.cols.data(), c.joint.data()};
                const PairPValue p = pair_p_value(tables, pc);
                if (p.route == PValueRoute::Constant) continue;
                const double gap = p.log2_p - table_log2_p_floor(tables, pc) * kFixedUnit;
                gap_table_all.push_back(gap);
                if (p.log2_p <= std::log2(1e-4)) {
                    gap_table_tail.push_back(gap);
                    gap_margins_tail.push_back(
                        p.log2_p - margins_log2_p_floor(tables, terms[index[n].first], terms[index[n].second]) * kFixedUnit);
                }
            }
            auto quantiles = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                char text[96];
                if (v.empty()) return std::string("-");
                std::snprintf(text, sizeof text, "median %.1f, 90%% %.1f, max %.1f", v[v.size() / 2],
                              v[v.size() * 9 / 10], v.back());
                return std::string(text);
            };
            std::printf("  log2 p - log2 bound: observed table, all pairs: %s\n", quantiles(gap_table_all).c_str());
            std::printf("                       observed table, p <= 1e-4 (%zu pairs): %s\n", gap_table_tail.size(),
                        quantiles(gap_table_tail).c_str());
            std::printf("                       margins only, p <= 1e-4: %s\n", quantiles(gap_margins_tail).c_str());
            size_t skipped = 0;
            for (const auto& [i, j] : index)
                skipped += margins_log2_p_floor(tables, terms[i], terms[j]) * kFixedUnit > std::log2(1e-9);
            std::printf("  pairs the margins bound places above 1e-9 (never counted at a cut-off below it): %zu of %zu\n",
                        skipped, index.size());
        }
        // The full p-value at a few exact budgets: how many pairs the walk
        // settles, and what each route costs.
        for (uint64_t budget : {uint64_t{20000}, uint64_t{100000}, uint64_t{400000}}) {
            PValueSettings settings;
            settings.exact_budget = budget;
            double route_time[3] = {}, route_worst[3] = {};
            uint64_t route_count[3] = {};
            for (const Compact& c : pairs) {
                const Clock::time_point one = Clock::now();
                const PairPValue p =
                    pair_p_value(tables, {c.kr, c.kc, c.rows.data(), c.cols.data(), c.joint.data()}, settings);
                const double t = seconds_since(one);
                const int route = static_cast<int>(p.route);
                route_time[route] += t;
                route_worst[route] = std::max(route_worst[route], t);
                ++route_count[route];
                sink += static_cast<int64_t>(p.log2_p);
            }
            const double total = route_time[0] + route_time[1] + route_time[2];
            std::printf("  exact budget %6llu: mean %8.1f us per pair;", static_cast<unsigned long long>(budget),
                        total / pairs.size() * 1e6);
            const char* names[] = {"one bin", "exact", "chi-square"};
            for (int r = 0; r < 3; ++r)
                if (route_count[r])
                    std::printf(" %s %llu (mean %.1f us, worst %.1f ms)", names[r],
                                static_cast<unsigned long long>(route_count[r]), route_time[r] / route_count[r] * 1e6,
                                route_worst[r] * 1e3);
            std::printf("\n");
        }
        if (sink == 42) std::printf(" ");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    int section = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick")) quick = true;
        if (!std::strcmp(argv[i], "--section") && i + 1 < argc) section = std::atoi(argv[++i]);
    }
    const Clock::time_point start = Clock::now();
    if (section == 0 || section == 1) accuracy(quick);
    if (section == 0 || section == 2) approximations(quick);
    if (section == 0 || section == 3) costs(quick);
    std::printf("\n(%.0f s)\n", seconds_since(start));
    return 0;
}
