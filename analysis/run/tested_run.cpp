#include "tested_run.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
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
// links at a threshold of 0 are most of the row.
struct SignificantSink {
    const std::vector<SignificantPair>* significant;  // in pair-list order
    std::vector<MiLink>* links;
};

bool gather_significant_links(void* context, const MiLink* links, size_t count)
{
    auto* sink = static_cast<SignificantSink*>(context);
    const std::vector<SignificantPair>& wanted = *sink->significant;
    for (size_t k = 0; k < count; ++k) {
        const MiLink& link = links[k];
        const auto found =
            std::lower_bound(wanted.begin(), wanted.end(), link, [](const SignificantPair& a, const MiLink& b) {
                return a.first != b._first ? a.first < b._first : a.second < b._second;
            });
        if (found != wanted.end() && found->first == link._first && found->second == link._second)
            sink->links->push_back(link);
    }
    return true;
}

// The scorer's links of significant pairs at threshold t: row by row while
// their rows are few, else one range over them all.
bool links_of_rows(const BinnedTable& binned, const std::vector<SignificantPair>& significant, float t,
                   const MiSettings& scoring, std::vector<MiLink>* links)
{
    std::vector<uint32_t> rows;
    for (const SignificantPair& pair : significant)
        if (rows.empty() || rows.back() != pair.first) rows.push_back(pair.first);
    if (rows.empty()) return true;
    SignificantSink sink{&significant, links};
    if (rows.size() > 64)
        return score_mi_links(&binned, t, rows.front(), rows.back() + 1, scoring, gather_significant_links, &sink);
    for (uint32_t row : rows)
        if (!score_mi_links(&binned, t, row, row + 1, scoring, gather_significant_links, &sink)) return false;
    return true;
}

}  // namespace

bool rare_first_gene(const BinnedTable& binned, uint32_t g)
{
    const uint64_t outside = binned.starts[g + 1] - binned.starts[g];
    return outside <= 2 && outside * 10 <= binned.N;
}

RunOutcome write_tested_run_results(const InputTable& table, const BinnedTable& binned, const ResultPaths& paths,
                                    const RunOptions& options, const MiSettings& scoring)
{
    RunOutcome outcome;
    // The DPI filter (if any) is applied here, to the listed pairs with their
    // p and q, so that the edge table leaves out what the other files do.
    RunOptions file_options = options;
    file_options.dpi = NAN;
    RunResultFiles files(table, paths, file_options);
    std::unique_ptr<EdgeTableFile> edges;
    if (paths.edges != nullptr) edges = std::make_unique<EdgeTableFile>(paths.edges, paths.unwritable);

    std::vector<MiLink> listed;
    std::vector<double> log2_p, q;  // per listed link, with a false discovery rate
    if (options.fdr > 0.0) {
        std::vector<SignificantPair> significant;
        SignificanceSummary summary;
        if (!significant_pairs(binned, options.fdr, options.threads, options.stop, &significant, &summary)) {
            files.discard();
            outcome.stopped = true;
            return outcome;
        }
        // Without -s a significant pair is listed whatever its score: the
        // scorer gives every positive cell, and a score that rounds to 0
        // shows 0. With -s it must pass the threshold as well.
        const float t = options.fdr_keeps_threshold ? options.threshold : 0.0f;
        std::vector<MiLink> scored;
        if (!links_of_rows(binned, significant, t, scoring, &scored)) {
            files.discard();
            outcome.stopped = true;
            return outcome;
        }
        PairEdgeCalculator calculator(binned);
        for (const SignificantPair& pair : significant) {
            const MiLink key{pair.first, pair.second, 0};
            const auto found = std::lower_bound(scored.begin(), scored.end(), key, link_before);
            int8_t cell = 0;
            if (found != scored.end() && found->_first == pair.first && found->_second == pair.second) {
                cell = found->_score;
            } else if (options.fdr_keeps_threshold) {
                // Not given by the scorer: below the threshold, or a cell of
                // 0 (a score under 0.005) above a threshold lower still.
                const double score = calculator.values(pair.first, pair.second, false).score;
                if (!(score > options.threshold && score < 0.005)) continue;
            }
            listed.push_back({pair.first, pair.second, cell});
            log2_p.push_back(pair.log2_p);
            q.push_back(pair.q);
        }
        outcome.tested_pairs = summary.tested;
        outcome.significant_pairs = significant.size();
        outcome.p_cutoff = summary.cutoff;
    } else {
        if (!score_mi_links(&binned, options.threshold, 0, binned.n, scoring, gather_links, &listed)) {
            files.discard();
            outcome.stopped = true;
            return outcome;
        }
    }

    uint64_t dpi_removed = 0;
    if (!std::isnan(options.dpi)) {
        MiLinkArrays arrays;
        for (const MiLink& link : listed) {
            arrays._first.push_back(link._first);
            arrays._second.push_back(link._second);
            arrays._score.push_back(link._score);
        }
        dpi_removed = dpi_filter_links(&binned, &arrays, options.dpi, options.threads);
        // The filter keeps the list's order: the kept links are found in turn.
        size_t from = 0;
        for (size_t k = 0; k < arrays._first.size(); ++k, ++from) {
            while (listed[from]._first != arrays._first[k] || listed[from]._second != arrays._second[k]) ++from;
            listed[k] = listed[from];
            if (!log2_p.empty()) {
                log2_p[k] = log2_p[from];
                q[k] = q[from];
            }
        }
        listed.resize(arrays._first.size());
        if (!log2_p.empty()) {
            log2_p.resize(listed.size());
            q.resize(listed.size());
        }
    }
    for (const MiLink& link : listed) outcome.rare_first_links += rare_first_gene(binned, link._first);
    files.add(listed.data(), listed.size());
    const bool tested = options.fdr > 0.0;
    const bool network = paths.report != nullptr || paths.graphml != nullptr || paths.nodes != nullptr;
    // Each listed pair's values are worked out once, for the edge table and
    // the network files alike; p with them only where no test gave it.
    std::vector<PairEdgeValues> values;
    if (edges != nullptr || (network && !tested)) {
        PairEdgeCalculator calculator(binned);
        values.reserve(listed.size());
        for (const MiLink& link : listed) values.push_back(calculator.values(link._first, link._second, !tested));
    }
    if (network) {
        std::vector<double> p(listed.size()), q_values(listed.size(), NAN);
        for (size_t k = 0; k < listed.size(); ++k) {
            p[k] = std::exp2(tested ? log2_p[k] : values[k].log2_p);
            if (tested) q_values[k] = q[k];
        }
        files.add_significance(std::move(p), std::move(q_values));
    }
    if (edges != nullptr)
        for (size_t k = 0; k < listed.size(); ++k)
            edges->add(table, listed[k]._first, listed[k]._second, values[k].score, values[k].reverse_score,
                       values[k].mi_bits, values[k].expected_mi, p_value_text(tested ? log2_p[k] : values[k].log2_p),
                       tested ? q[k] : -1.0);
    const uint64_t rare = outcome.rare_first_links;
    const RunOutcome significance = outcome;
    outcome = files.finish(options.threads);
    outcome.rare_first_links = rare;
    outcome.dpi_removed = dpi_removed;
    outcome.tested_pairs = significance.tested_pairs;
    outcome.significant_pairs = significance.significant_pairs;
    outcome.p_cutoff = significance.p_cutoff;
    if (edges != nullptr) {
        errno = 0;
        outcome.edges_written = edges->finish(true);
        if (!outcome.edges_written) outcome.edges_error = errno;
    }
    return outcome;
}
