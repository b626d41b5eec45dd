#include "tested_run.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "results/edge_table_file.h"
#include "significance/pair_edge_values.h"
#include "significance/pair_significance.h"

namespace {

bool gather_links(void* context, const MiLink* links, size_t count)
{
    auto* gathered = static_cast<std::vector<MiLink>*>(context);
    gathered->insert(gathered->end(), links, links + count);
    return true;
}

bool link_before(const MiLink& a, const MiLink& b)
{
    return a._first != b._first ? a._first < b._first : a._second < b._second;
}

// Keeps, of the scorer's links, those of significant pairs: a whole row's
// links at a threshold of 0 are most of the row. Both come in pair-list
// order, so one pass over each finds them.
struct SignificantSink {
    std::vector<MiLink> wanted;  // the significant pairs, in pair-list order
    std::vector<MiLink>* links;
    size_t next = 0;  // the first wanted pair not before the links seen
};

bool gather_significant_links(void* context, const MiLink* links, size_t count)
{
    auto* sink = static_cast<SignificantSink*>(context);
    const std::vector<MiLink>& wanted = sink->wanted;
    for (size_t k = 0; k < count && sink->next < wanted.size(); ++k) {
        const MiLink& link = links[k];
        while (sink->next < wanted.size() && link_before(wanted[sink->next], link)) ++sink->next;
        if (sink->next < wanted.size() && wanted[sink->next]._first == link._first &&
            wanted[sink->next]._second == link._second)
            sink->links->push_back(link);
    }
    return true;
}

// The scorer's links of significant pairs at threshold t: row by row while
// their rows are few, else one range over them all.
bool links_of_rows(const BinnedTable& binned, const SignificanceSelection& significant, float t,
                   const MiSettings& scoring, std::vector<MiLink>* links)
{
    std::vector<uint32_t> rows;
    SignificantSink sink{{}, links, 0};
    for (size_t k = 0; k < significant.significant(); ++k) {
        if (rows.empty() || rows.back() != significant.first(k)) rows.push_back(significant.first(k));
        sink.wanted.push_back({significant.first(k), significant.second(k), 0});
    }
    if (rows.empty()) return true;
    if (rows.size() > 64)
        return score_mi_links(&binned, t, rows.front(), rows.back() + 1, scoring, gather_significant_links, &sink);
    for (uint32_t row : rows)
        if (!score_mi_links(&binned, t, row, row + 1, scoring, gather_significant_links, &sink)) return false;
    return true;
}

// The links a run lists, with log2 p and q per link when they were chosen
// by a false discovery rate.
struct ChosenLinks {
    std::vector<MiLink> listed;
    std::vector<double> log2_p, q;
};

// The significant pairs that are listed: every one without -s (the scorer
// gives every positive cell, and a score that rounds to 0 shows 0), only
// those above the threshold with it.
bool choose_significant(const BinnedTable& binned, const SignificanceSelection& significant, const RunOptions& options,
                        const MiSettings& scoring, ChosenLinks* chosen)
{
    const float t = options.fdr_keeps_threshold ? options.threshold : 0.0f;
    std::vector<MiLink> scored;
    if (!links_of_rows(binned, significant, t, scoring, &scored)) return false;
    PairEdgeCalculator calculator(binned);
    for (size_t k = 0; k < significant.significant(); ++k) {
        const uint32_t first = significant.first(k), second = significant.second(k);
        const MiLink key{first, second, 0};
        const auto found = std::lower_bound(scored.begin(), scored.end(), key, link_before);
        int8_t cell = 0;
        if (found != scored.end() && found->_first == first && found->_second == second) {
            cell = found->_score;
        } else if (options.fdr_keeps_threshold) {
            // Not given by the scorer: below the threshold, or a cell of
            // 0 (a score under 0.005) above a threshold lower still.
            const double score = calculator.values(first, second, false).score;
            if (!(score > options.threshold && score < 0.005)) continue;
        }
        chosen->listed.push_back({first, second, cell});
        chosen->log2_p.push_back(significant.log2_p(k));
        chosen->q.push_back(significant.q(k));
    }
    return true;
}

// Applies the DPI filter (when options.dpi is set) to the chosen links,
// their p and q with them; returns how many went.
uint64_t filter_chosen(const BinnedTable& binned, const RunOptions& options, ChosenLinks* chosen)
{
    if (std::isnan(options.dpi)) return 0;
    std::vector<MiLink>& listed = chosen->listed;
    MiLinkArrays arrays;
    for (const MiLink& link : listed) {
        arrays._first.push_back(link._first);
        arrays._second.push_back(link._second);
        arrays._score.push_back(link._score);
    }
    const uint64_t removed = dpi_filter_links(&binned, &arrays, options.dpi, options.threads);
    // The filter keeps the list's order: the kept links are found in turn.
    const bool tested = !chosen->log2_p.empty();
    size_t from = 0;
    for (size_t k = 0; k < arrays._first.size(); ++k, ++from) {
        while (listed[from]._first != arrays._first[k] || listed[from]._second != arrays._second[k]) ++from;
        listed[k] = listed[from];
        if (tested) {
            chosen->log2_p[k] = chosen->log2_p[from];
            chosen->q[k] = chosen->q[from];
        }
    }
    listed.resize(arrays._first.size());
    if (tested) {
        chosen->log2_p.resize(listed.size());
        chosen->q.resize(listed.size());
    }
    return removed;
}

// The links a run lists, found here: by the selection (run here when not
// given resolved) or by the threshold.
bool choose_links(const BinnedTable& binned, const RunOptions& options, const MiSettings& scoring,
                  const SignificanceSelection* resolved, ChosenLinks* chosen, SignificanceSummary* summary)
{
    if (!(options.fdr > 0.0))
        return score_mi_links(&binned, options.threshold, 0, binned.n, scoring, gather_links, &chosen->listed);
    std::unique_ptr<SignificanceSelection> own;
    if (resolved == nullptr) {
        own = std::make_unique<SignificanceSelection>(&binned, options.fdr);
        if (!own->run(options.threads, options.stop)) return false;
        resolved = own.get();
    }
    if (!choose_significant(binned, *resolved, options, scoring, chosen)) return false;
    summary->tested = resolved->tested();
    summary->cutoff = resolved->cutoff();
    return true;
}

}  // namespace

bool rare_first_gene(const BinnedTable& binned, uint32_t g)
{
    const uint64_t outside = binned.starts[g + 1] - binned.starts[g];
    return outside <= 2 && outside * 10 <= binned.N;
}

bool tested_links(const BinnedTable* table, const RunOptions& options, const MiSettings& scoring,
                  const SignificanceSelection* resolved, TestedLinkArrays* tested)
{
    ChosenLinks chosen;
    SignificanceSummary summary;
    if (!choose_links(*table, options, scoring, resolved, &chosen, &summary)) return false;
    filter_chosen(*table, options, &chosen);
    *tested = TestedLinkArrays{};
    PairEdgeCalculator calculator(*table);
    const bool by_fdr = options.fdr > 0.0;
    for (size_t k = 0; k < chosen.listed.size(); ++k) {
        const MiLink& link = chosen.listed[k];
        const PairEdgeValues values = calculator.values(link._first, link._second, !by_fdr);
        tested->links._first.push_back(link._first);
        tested->links._second.push_back(link._second);
        tested->links._score.push_back(link._score);
        tested->score.push_back(values.score);
        tested->reverse_score.push_back(values.reverse_score);
        tested->mi_bits.push_back(values.mi_bits);
        tested->expected_mi.push_back(values.expected_mi);
        tested->log2_p.push_back(by_fdr ? chosen.log2_p[k] : values.log2_p);
        tested->q.push_back(by_fdr ? chosen.q[k] : NAN);
    }
    return true;
}

struct TestedRunFiles::State {
    State(const InputTable& input, const BinnedTable* table, const ResultPaths& result_paths,
          const RunOptions& run_options)
        : input(input), binned(*table), paths(result_paths), options(run_options),
          files(input, paths, without_dpi(run_options))
    {
        if (paths.edges != nullptr) edges = std::make_unique<EdgeTableFile>(paths.edges, paths.unwritable);
    }
    // The DPI filter (if any) is applied here, to the listed pairs with
    // their p and q, so that the edge table leaves out what the other files do.
    static RunOptions without_dpi(RunOptions options)
    {
        options.dpi = NAN;
        return options;
    }

    const InputTable& input;
    const BinnedTable& binned;
    ResultPaths paths;
    RunOptions options;
    RunResultFiles files;
    std::unique_ptr<EdgeTableFile> edges;
    ChosenLinks chosen;
    SignificanceSummary summary;
    bool by_fdr = false;
    uint64_t significant = 0;
};

TestedRunFiles::TestedRunFiles(const InputTable& table, const BinnedTable* binned, const ResultPaths& paths,
                               const RunOptions& options)
    : state_(std::make_unique<State>(table, binned, paths, options))
{
}

TestedRunFiles::~TestedRunFiles() = default;

void TestedRunFiles::add(const MiLink* links, size_t count)
{
    state_->chosen.listed.insert(state_->chosen.listed.end(), links, links + count);
}

bool TestedRunFiles::add_significant(const SignificanceSelection& selection, const MiSettings& scoring)
{
    State& s = *state_;
    RunOptions options = s.options;
    options.fdr = selection.fdr();
    if (!choose_links(s.binned, options, scoring, &selection, &s.chosen, &s.summary)) return false;
    s.by_fdr = true;
    s.significant = selection.significant();
    return true;
}

RunOutcome TestedRunFiles::finish()
{
    State& s = *state_;
    const BinnedTable& binned = s.binned;
    const uint64_t dpi_removed = filter_chosen(binned, s.options, &s.chosen);
    const std::vector<MiLink>& listed = s.chosen.listed;
    const std::vector<double>& log2_p = s.chosen.log2_p;
    const std::vector<double>& q = s.chosen.q;
    uint64_t rare = 0;
    for (const MiLink& link : listed) rare += rare_first_gene(binned, link._first);
    s.files.add(listed.data(), listed.size());
    const bool network = s.paths.report != nullptr || s.paths.graphml != nullptr || s.paths.nodes != nullptr;
    // Each listed pair's values are worked out once, for the edge table and
    // the network files alike; p with them only where no test gave it.
    std::vector<PairEdgeValues> values;
    if (s.edges != nullptr || (network && !s.by_fdr)) {
        PairEdgeCalculator calculator(binned);
        values.reserve(listed.size());
        for (const MiLink& link : listed) values.push_back(calculator.values(link._first, link._second, !s.by_fdr));
    }
    if (network) {
        std::vector<double> p(listed.size()), q_values(listed.size(), NAN);
        for (size_t k = 0; k < listed.size(); ++k) {
            p[k] = std::exp2(s.by_fdr ? log2_p[k] : values[k].log2_p);
            if (s.by_fdr) q_values[k] = q[k];
        }
        s.files.add_significance(std::move(p), std::move(q_values));
    }
    if (s.edges != nullptr)
        for (size_t k = 0; k < listed.size(); ++k)
            s.edges->add(s.input, listed[k]._first, listed[k]._second, values[k].score, values[k].reverse_score,
                         values[k].mi_bits, values[k].expected_mi,
                         p_value_text(s.by_fdr ? log2_p[k] : values[k].log2_p), s.by_fdr ? q[k] : -1.0);
    RunOutcome outcome = s.files.finish(s.options.threads);
    outcome.rare_first_links = rare;
    outcome.dpi_removed = dpi_removed;
    if (s.by_fdr) {
        outcome.tested_pairs = s.summary.tested;
        outcome.significant_pairs = s.significant;
        outcome.p_cutoff = s.summary.cutoff;
    }
    if (s.edges != nullptr) {
        errno = 0;
        outcome.edges_written = s.edges->finish(true);
        if (!outcome.edges_written) outcome.edges_error = errno;
    }
    return outcome;
}

void TestedRunFiles::discard()
{
    state_->files.discard();
    state_->edges.reset();
}

RunOutcome write_tested_run_results(const InputTable& table, const BinnedTable& binned, const ResultPaths& paths,
                                    const RunOptions& options, const MiSettings& scoring)
{
    RunOutcome outcome;
    TestedRunFiles files(table, &binned, paths, options);
    bool finished = true;
    if (options.fdr > 0.0) {
        SignificanceSelection selection(&binned, options.fdr);
        finished = selection.run(options.threads, options.stop) && files.add_significant(selection, scoring);
    } else {
        std::vector<MiLink> listed;
        finished = score_mi_links(&binned, options.threshold, 0, binned.n, scoring, gather_links, &listed);
        if (finished) files.add(listed.data(), listed.size());
    }
    if (!finished) {
        files.discard();
        outcome.stopped = true;
        return outcome;
    }
    return files.finish();
}
