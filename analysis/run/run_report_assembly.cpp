#include "run_report_assembly.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "binned_measures.h"
#include "report/report_inputs.h"

void fill_table_facts(ReportRunFacts& facts, const InputTable& table, const BinnedTable& binned)
{
    facts._genes = table.gene_count();
    facts._samples = table.sample_count();
    uint64_t zeros = 0, missing = 0;
    const uint64_t values = facts._genes * facts._samples;
    if (const SparseTable* sparse = table.sparse(); sparse != nullptr) {
        zeros = values - sparse->_values.size();
        for (const float v : sparse->_values) {
            zeros += v == 0;
            missing += std::isnan(v);
        }
    } else if (table.genes() != nullptr) {
        const uint32_t genes = table.gene_count();  // counted by walking the records: once
        for (uint32_t g = 0; g < genes; ++g) {
            const GeneRecord& gene = table.genes()[g];
            for (uint32_t s = 0; s < gene._ncols; ++s) {
                zeros += gene._values[s] == 0;
                missing += std::isnan(gene._values[s]);
            }
        }
    }
    facts._zero_share = values == 0 ? NAN : double(zeros) / double(values);
    facts._missing_share = values == 0 ? NAN : double(missing) / double(values);
    facts._constant_genes = 0;
    for (uint32_t g = 0; g < binned.n; ++g)
        facts._constant_genes += binned.counts[size_t{g} * kBinCount + binned.dominant[g]] == binned.N;
}

uint64_t peak_resident_bytes()
{
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

namespace {

// Links and linked genes per threshold t / 100: counted from the listed links
// where t is at or above the run's threshold; below it, where pairs were not
// listed, links come from the score distribution and genes from the share of
// genes such a number of links would reach at random (never fewer than at
// the threshold).
void fill_threshold_counts(RunReport& report, const std::vector<NetworkLink>& links, uint64_t genes)
{
    const double threshold = report._run._threshold;
    std::array<uint64_t, 101> listed_per_score{}, genes_per_top_score{};
    std::vector<int> top_score(genes, -1);
    for (const NetworkLink& link : links) {
        const int score = std::clamp<int>(link._score, 0, 100);
        ++listed_per_score[score];
        top_score[link._first] = std::max(top_score[link._first], score);
        top_score[link._second] = std::max(top_score[link._second], score);
    }
    for (const int score : top_score)
        if (score >= 0) ++genes_per_top_score[score];
    uint64_t listed_above = 0, genes_above = 0, pairs_above = 0;
    for (int t = 100; t >= 0; --t) {
        const bool exact = !std::isfinite(threshold) || t / 100.0 >= threshold;
        if (exact) {
            report._links_by_threshold[t] = listed_above;
            report._genes_by_threshold[t] = genes_above;
        } else {
            const uint64_t estimate = std::max<uint64_t>(links.size(), pairs_above);
            const double reached =
                genes == 0 ? 0 : double(genes) * (1 - std::exp(-2.0 * double(estimate) / double(genes)));
            report._links_by_threshold[t] = estimate;
            report._genes_by_threshold[t] = std::max(genes_above, static_cast<uint64_t>(std::llround(reached)));
        }
        listed_above += listed_per_score[t];
        genes_above += genes_per_top_score[t];
        pairs_above += report._score_counts[t];
    }
}

// The joint tables of the strongest links, strongest first.
void fill_joint_tables(RunReport& report, const BinnedTable& binned, const std::vector<NetworkGene>& genes,
                       const std::vector<NetworkLink>& links, const std::vector<uint32_t>& degrees)
{
    std::vector<uint32_t> order(links.size());
    std::iota(order.begin(), order.end(), 0u);
    const size_t shown = std::min<size_t>(kReportJointTables, order.size());
    std::partial_sort(order.begin(), order.begin() + shown, order.end(), [&](uint32_t a, uint32_t b) {
        const NetworkLink &x = links[a], &y = links[b];
        if (x._score != y._score) return x._score > y._score;
        if (x._mi_bits != y._mi_bits) return x._mi_bits > y._mi_bits;
        return a < b;
    });
    for (size_t t = 0; t < shown; ++t) {
        const NetworkLink& link = links[order[t]];
        ReportJointTable table;
        table._first = report_gene(genes[link._first], degrees[link._first]);
        table._second = report_gene(genes[link._second], degrees[link._second]);
        table._score = link._score;
        table._mi_bits = link._mi_bits;
        table._counts = binned_joint_counts(binned, link._first, link._second);
        table._first_bins = table._second_bins = fixed_bin_labels();
        report._joint_tables.push_back(table);
    }
}

// Links against the q cut, when the links carry q values.
void fill_q_points(RunReport& report, const std::vector<NetworkLink>& links)
{
    std::vector<double> q;
    for (const NetworkLink& link : links)
        if (std::isfinite(link._q)) q.push_back(link._q);
    if (q.empty()) return;
    std::sort(q.begin(), q.end());
    for (size_t k = 0; k < q.size(); ++k)
        if (k + 1 == q.size() || q[k + 1] != q[k]) report._links_by_q.push_back({q[k], k + 1});
}

}  // namespace

RunReport assemble_run_report(const ReportRunFacts& facts, const BinnedTable& binned,
                              const std::vector<NetworkGene>& genes, const std::vector<NetworkLink>& links,
                              const ScoreSample& scores, const std::vector<double>& null_expected)
{
    RunReport report;
    report._run = facts;
    const uint32_t gene_count = static_cast<uint32_t>(genes.size());
    const std::vector<uint32_t> degrees = link_degrees(links, gene_count);
    report._run._links = links.size();
    report._run._linked_genes = uint64_t(std::count_if(degrees.begin(), degrees.end(), [](uint32_t d) { return d > 0; }));
    report._score_counts = scores._counts;
    if (null_expected.size() == 101) report._null_expected = null_expected;
    report._entropy_edges = scores._entropy_edges;
    report._score_edges = scores._score_edges;
    report._entropy_score_counts = scores._entropy_score_counts;
    fill_threshold_counts(report, links, gene_count);
    fill_report_network(report, links, genes);
    fill_joint_tables(report, binned, genes, links, degrees);
    fill_q_points(report, links);
    return report;
}
