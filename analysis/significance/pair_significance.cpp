#include "pair_significance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>

#include "always_assert.h"
#include "benjamini_hochberg_reference.h"
#include "binned_pair_counts.h"
#include "chi_square_approximation.h"
#include "chi_square_levels.h"
#include "p_value.h"
#include "p_value_bounds.h"
#include "portable_math.h"

namespace {

// A pair whose margins alone bound p above this (log2) is never counted.
// The bounds left in the histogram must sit high enough that even all pairs
// there cannot lift the cut-off's bound: 2^-3 is above Q for any Q < 1/8,
// and above Q times the share of such pairs in practice.
constexpr double kCountedFrom = -3.0;

// The walk a pair gets in the scan: stopped once its tail passes 2^-3 or,
// when the level asked is lower, kScanWalkMargin bits above that level,
// whichever is lower; left pending past kScanWalkSteps steps. A walk stopped
// early leaves a bound above the level, which cannot make the list wrong:
// were there so many such bounds that the cut-off's bound rose past the
// level, the global step would ask for a second scan. On the tables measured
// it did not: the bounds a stopped walk leaves are spread well above where it
// stopped (stopping at the level itself piled them up there, and did).
constexpr double kScanWalkStop = -3.0;
constexpr double kScanWalkMargin = 4.0;
constexpr uint64_t kScanWalkSteps = 1000;

// The histogram reaches p = 2^-2048; lower bounds go in its last level.
constexpr uint32_t kLevels = 2048 * kSignificanceLevelsPerBit + 1;

int64_t fixed_of(double log2_value)
{
    if (!(log2_value > -1e6)) return std::numeric_limits<int64_t>::min();
    if (log2_value >= 0.0) return 0;
    // Rounded up: a bound at the level asked counts as at or below it.
    return static_cast<int64_t>(std::ceil(log2_value * 0x1p32));
}

// A computed log2 p in fixed point, rounded down (so never above it).
int64_t fixed_floor(double log2_p)
{
    if (!(log2_p > -1e6)) return std::numeric_limits<int64_t>::min() / 2;
    return std::min<int64_t>(0, static_cast<int64_t>(std::floor(log2_p * 0x1p32)));
}

// Each thread's share: rows taken one at a time from a shared counter. A
// cache line of its own: a worker writes its counts for every pair, and a
// neighbour's reads of the same line would wait on each write.
struct alignas(64) ScanWorker {
    SignificanceScan scan;
    std::vector<std::array<size_t, 3>> row_starts;  // (row, first candidate of it, first pending pair of it)
};

struct ScanShared {
    const BinnedTable& table;
    const SignificanceTables& tables;
    const std::vector<GeneBoundTerms>& terms;
    const std::vector<GeneMargin>& margins;
    int64_t candidate_level;
    int64_t count_level;
    int64_t uncounted_level;  // kCountedFrom in fixed point
    uint32_t level_depth;  // whole bits of the chi-square levels: down to the candidate level
    double walk_stop;      // where the scan's walks stop (see kScanWalkStop)
    uint32_t last;
    alignas(64) std::atomic<uint32_t> next_row;  // away from what every pair reads
    const std::atomic<bool>* stop;
};

void scan_rows(ScanShared& shared, ScanWorker& worker)
{
    const BinnedTable& table = shared.table;
    BinnedPairCounter counter(table);
    ChiSquareLevels levels(shared.level_depth);
    SignificanceScan& scan = worker.scan;
    scan.histogram.assign(kLevels, 0);
    uint64_t* const histogram = scan.histogram.data();
    for (;;) {
        if (shared.stop != nullptr && shared.stop->load(std::memory_order_relaxed)) return;
        const uint32_t j = shared.next_row.fetch_add(1, std::memory_order_relaxed);
        if (j >= shared.last) return;
        worker.row_starts.push_back({j, scan.candidates.size(), scan.pending.size()});
        bool spread = false;
        for (uint32_t i = j + 1; i < table.n; ++i) {
            int64_t bound = margins_log2_p_floor(shared.tables, shared.terms[j], shared.terms[i]);
            if (bound <= shared.count_level) {
                if (!spread) {
                    counter.set_first(j);
                    spread = true;
                }
                ++scan.counted;
                const GeneMargin& a = shared.margins[j];
                const GeneMargin& b = shared.margins[i];
                if (a.k <= 1 || b.k <= 1) {
                    // A constant gene: p = 1, counted only when the level asked is 1.
                    bound = 0;
                    if (bound <= shared.candidate_level) scan.candidates.push_back({j, i, 0.0});
                } else if (!p_value_tries_walk(a, b)) {
                    // The approximation: most pairs are settled by the
                    // statistic against the chi-square levels; the others'
                    // p-value is its own bound.
                    const int64_t T = counter.statistic(i, shared.tables.x_log2_x.data());
                    const double G = 2.0 * kLn2 * static_cast<double>(T) * kFixedUnit;
                    const uint32_t df = (a.k - 1) * (b.k - 1);
                    // The factor is 1 or more, so G alone bounds p from below:
                    // where that bound is as high as the pairs never counted
                    // have, it serves, and the factor (an exact mean, the
                    // dearer part) is left out.
                    int64_t quick = int64_t{levels.log2_floor(df, G)} << kFixedBits;
                    if (!(quick <= 0 && quick >= shared.uncounted_level && quick > shared.candidate_level))
                        quick = int64_t{levels.log2_floor(df, G / mean_correction(shared.tables, a, b))} << kFixedBits;
                    if (quick <= 0 && quick > shared.candidate_level) {
                        bound = std::max(bound, quick);
                    } else {
                        const double log2_p =
                            margins_p_value(shared.tables, a, b, T, table_log2_p_floor(shared.tables, counter.count(i)))
                                .log2_p;
                        bound = fixed_floor(log2_p);
                        if (bound <= shared.candidate_level) scan.candidates.push_back({j, i, log2_p});
                    }
                } else {
                    int64_t log2_p_table = 0;
                    const int64_t T = counter.statistic(i, shared.tables.x_log2_x.data(),
                                                        shared.tables.log2_factorial.data(), &log2_p_table);
                    bound = std::max(bound, log2_p_table);
                    if (bound <= shared.count_level) {
                        // The observed table's probability is far below most
                        // such pairs' p-values: a short walk, stopped once its
                        // tail passes walk_stop, settles most of them.
                        const PairPValue p = margins_p_value_to_level(shared.tables, a, b, T, log2_p_table,
                                                                      shared.walk_stop, {}, kScanWalkSteps);
                        if (p.route == PValueRoute::Unsettled) {
                            // Kept whatever its bound: the global step may
                            // need it to bring the cut-off's bound down.
                            scan.pending.push_back({j, i, bound});
                        } else {
                            bound = std::max(bound, fixed_floor(p.log2_p));
                            if (p.route != PValueRoute::Above && bound <= shared.candidate_level)
                                scan.candidates.push_back({j, i, p.log2_p});
                        }
                    }
                }
            }
            ++histogram[std::min(p_level(bound, kSignificanceLevelsPerBit), kLevels - 1)];
        }
    }
}

}  // namespace

bool scan_pair_significance(const BinnedTable& table, uint32_t first, uint32_t last, double log2_level,
                            int32_t threads, const std::atomic<bool>* stop, SignificanceScan* scan)
{
    ALWAYS_ASSERT("pair_significance", first <= last && last <= table.n);
    const SignificanceTables tables = make_significance_tables(table.N);
    std::vector<GeneBoundTerms> terms(table.n);
    std::vector<GeneMargin> margins(table.n);
    for (uint32_t g = 0; g < table.n; ++g) {
        margins[g] = make_margin(table.counts.data() + size_t{g} * kMaxBins, kMaxBins);
        terms[g] = gene_bound_terms(tables, margins[g]);
    }
    const int64_t candidate_level = fixed_of(log2_level);
    const uint32_t level_depth = static_cast<uint32_t>(std::clamp(std::ceil(-log2_level), 1.0, 64.0));
    ScanShared shared{table,
                      tables,
                      terms,
                      margins,
                      candidate_level,
                      std::max(candidate_level, fixed_of(kCountedFrom)),
                      fixed_of(kCountedFrom),
                      level_depth,
                      std::max(std::min(kScanWalkStop, log2_level + kScanWalkMargin), log2_level),
                      last,
                      {first},
                      stop};
    const uint32_t workers_wanted = static_cast<uint32_t>(std::clamp<int64_t>(threads, 1, last - first + 1));
    std::vector<ScanWorker> workers(workers_wanted);
    std::vector<std::thread> running;
    for (uint32_t w = 1; w < workers_wanted; ++w) running.emplace_back(scan_rows, std::ref(shared), std::ref(workers[w]));
    scan_rows(shared, workers[0]);
    for (std::thread& thread : running) thread.join();
    if (stop != nullptr && stop->load()) return false;

    // Rows back in order, whichever thread took them.
    std::vector<std::array<size_t, 4>> rows;  // (row, worker, first candidate, first pending pair)
    *scan = SignificanceScan{};
    scan->histogram.assign(kLevels, 0);
    for (uint32_t w = 0; w < workers_wanted; ++w) {
        for (const auto& [row, candidate, pending] : workers[w].row_starts) rows.push_back({row, w, candidate, pending});
        for (size_t l = 0; l < workers[w].scan.histogram.size(); ++l) scan->histogram[l] += workers[w].scan.histogram[l];
        scan->counted += workers[w].scan.counted;
    }
    std::sort(rows.begin(), rows.end());
    for (const auto& [row, w, candidate, pending] : rows) {
        const SignificanceScan& from = workers[w].scan;
        for (size_t c = candidate; c < from.candidates.size() && from.candidates[c].first == row; ++c)
            scan->candidates.push_back(from.candidates[c]);
        for (size_t c = pending; c < from.pending.size() && from.pending[c].first == row; ++c)
            scan->pending.push_back(from.pending[c]);
    }
    return true;
}

void add_significance_scan(SignificanceScan& total, const SignificanceScan& range)
{
    if (total.histogram.size() < range.histogram.size()) total.histogram.resize(range.histogram.size(), 0);
    for (size_t l = 0; l < range.histogram.size(); ++l) total.histogram[l] += range.histogram[l];
    total.candidates.insert(total.candidates.end(), range.candidates.begin(), range.candidates.end());
    total.pending.insert(total.pending.end(), range.pending.begin(), range.pending.end());
    total.counted += range.counted;
}

double significance_candidate_level(const std::vector<uint64_t>& histogram, double Q, uint64_t m)
{
    const double bound = bh_cutoff_upper_bound(histogram, kSignificanceLevelsPerBit, Q, m);
    if (!(bound > 0.0)) return -std::numeric_limits<double>::infinity();
    // A level's edge is rounded; a quarter of a level more keeps every
    // discovery's bound at or below the level returned.
    return std::min(0.0, std::log2(bound) + 0.25 / kSignificanceLevelsPerBit);
}

double first_candidate_level(double Q, uint64_t m)
{
    // A table with k discoveries has its cut-off at k Q / m: up to m / 1024
    // of them fit under Q / 1024 and need no second scan, for a few
    // thousand more candidates on tables without dependence.
    return std::min(0.0, std::max(std::log2(Q / static_cast<double>(m)) + 8.0, std::log2(Q) - 10.0));
}

std::vector<SignificantPair> select_significant(const std::vector<TestedPair>& candidates, double Q, uint64_t m,
                                                double* cutoff)
{
    std::vector<double> p(candidates.size());
    for (size_t c = 0; c < candidates.size(); ++c)
        p[c] = p_value_of(PairPValue{candidates[c].log2_p, PValueRoute::Exact});
    const BenjaminiHochberg procedure = benjamini_hochberg_reference(p, Q, m);
    if (cutoff != nullptr) *cutoff = procedure.cutoff;
    std::vector<SignificantPair> significant;
    significant.reserve(procedure.listed.size());
    for (size_t index : procedure.listed)
        significant.push_back({candidates[index].first, candidates[index].second, candidates[index].log2_p,
                               procedure.q[index]});
    return significant;
}

namespace {

// The p-values of pending pairs, or lower bounds of them above 2^log2_level,
// on `threads` threads; the same values whatever the split.
void compute_pending(const BinnedTable& table, const SignificanceTables& tables, const std::vector<PendingPair>& pending,
                     const std::vector<size_t>& which, double log2_level, std::vector<double>& log2_p, int32_t threads)
{
    const size_t workers = static_cast<size_t>(std::clamp<int64_t>(threads, 1, static_cast<int64_t>(which.size())));
    auto work = [&](size_t w) {
        BinnedPairCounter counter(table);
        uint32_t spread = UINT32_MAX;
        for (size_t k = w; k < which.size(); k += workers) {
            const PendingPair& pair = pending[which[k]];
            if (pair.first != spread) {
                counter.set_first(pair.first);
                spread = pair.first;
            }
            log2_p[which[k]] = pair_p_value_to_level(tables, counter.count(pair.second), log2_level).log2_p;
        }
    };
    std::vector<std::thread> running;
    for (size_t w = 1; w < workers; ++w) running.emplace_back(work, w);
    work(0);
    for (std::thread& thread : running) thread.join();
}

}  // namespace

bool resolve_significance(const BinnedTable& table, const SignificanceScan& scan, double log2_level, double Q,
                          uint64_t m, int32_t threads, std::vector<SignificantPair>* pairs, double* cutoff,
                          double* rescan_level, uint64_t* computed)
{
    pairs->clear();
    *cutoff = 0.0;
    const SignificanceTables tables = make_significance_tables(table.N);
    std::vector<uint64_t> histogram = scan.histogram;
    std::vector<double> log2_p(scan.pending.size(), 1.0);  // 1: not computed yet
    uint64_t done = 0;
    double level = -std::numeric_limits<double>::infinity();
    for (;;) {
        level = significance_candidate_level(histogram, Q, m);
        // Above the scan's level only the pending pairs can bring the
        // cut-off's bound down; if they do not, a second scan must keep
        // more candidates.
        const int64_t fixed_level = fixed_of(level);
        std::vector<size_t> todo;
        for (size_t k = 0; k < scan.pending.size(); ++k)
            if (log2_p[k] > 0.0 && scan.pending[k].log2_bound <= fixed_level) todo.push_back(k);
        if (todo.empty()) {
            if (level > log2_level) {
                *rescan_level = level;
                return false;
            }
            break;
        }
        // The smallest bounds first: they are the likeliest discoveries, and
        // each p-value that comes out larger than its bound lowers the
        // cut-off's bound and may spare the rest.
        std::sort(todo.begin(), todo.end(), [&](size_t x, size_t y) {
            const PendingPair &a = scan.pending[x], &b = scan.pending[y];
            if (a.log2_bound != b.log2_bound) return a.log2_bound < b.log2_bound;
            return a.first != b.first ? a.first < b.first : a.second < b.second;
        });
        todo.resize(std::max<size_t>(std::min<size_t>(todo.size(), 64), todo.size() / 4));
        std::sort(todo.begin(), todo.end());
        // Each walk stops once its tail passes the cut-off's present bound:
        // past it, a pair cannot be a discovery whatever the rest gives.
        compute_pending(table, tables, scan.pending, todo, level, log2_p, threads);
        done += todo.size();
        for (size_t k : todo) {
            --histogram[std::min(p_level(scan.pending[k].log2_bound, kSignificanceLevelsPerBit), kLevels - 1)];
            ++histogram[std::min(p_level(fixed_floor(log2_p[k]), kSignificanceLevelsPerBit), kLevels - 1)];
        }
    }
    if (computed != nullptr) *computed = done;
    // Every pair that may be a discovery has its p-value now; the others'
    // are above the level, hence above every discovery's.
    std::vector<TestedPair> given;
    for (const TestedPair& pair : scan.candidates)
        if (pair.log2_p <= level) given.push_back(pair);
    for (size_t k = 0; k < scan.pending.size(); ++k)
        if (log2_p[k] <= level) given.push_back({scan.pending[k].first, scan.pending[k].second, log2_p[k]});
    std::sort(given.begin(), given.end(), [](const TestedPair& a, const TestedPair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    *pairs = select_significant(given, Q, m, cutoff);
    return true;
}

bool significant_pairs(const BinnedTable& table, double Q, int32_t threads, const std::atomic<bool>* stop,
                       std::vector<SignificantPair>* pairs, SignificanceSummary* summary)
{
    ALWAYS_ASSERT("pair_significance", Q > 0.0 && Q < 1.0);
    SignificanceSummary done;
    pairs->clear();
    const uint64_t m = uint64_t{table.n} * (table.n - (table.n > 0)) / 2;
    done.tested = m;
    double level = first_candidate_level(Q, m);
    while (m > 0) {
        SignificanceScan scan;
        if (!scan_pair_significance(table, 0, table.n, level, threads, stop, &scan)) return false;
        ++done.scans;
        done.counted += scan.counted;
        double rescan = 0.0;
        uint64_t computed = 0;
        const bool resolved = resolve_significance(table, scan, level, Q, m, threads, pairs, &done.cutoff, &rescan, &computed);
        done.computed += scan.candidates.size() + computed;
        if (resolved) break;
        level = rescan;
    }
    if (summary != nullptr) *summary = done;
    return true;
}
