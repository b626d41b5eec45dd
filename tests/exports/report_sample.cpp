// Writes the HTML report of a generated run, and what its figures must show,
// for the browser tests:
//
//   report_sample full|fdr|no-links|one-gene|example PAGE.html EXPECTED.json
//   report_sample table TABLE THRESHOLD|fdr=Q PAGE.html EXPECTED.json
//
// The second form builds the report of a run of the tool on TABLE from the
// library's parts (scoring, measures, score sample, assembly; with fdr=Q the
// significance test and the null's score counts as well), so that the marks
// of a page the tool wrote can be checked against it.
//
// EXPECTED.json gives, from the report's inputs, how many marks each figure
// must hold, and the text of a hub gene whose name needs escaping (the full
// and FDR runs give the first hub such a name; the example, for the docs'
// screenshot, is the full run without it).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "report/report_writer.h"
#include "run/binned_measures.h"
#include "run/null_score_sample.h"
#include "run/run_report_assembly.h"
#include "run/score_sample.h"
#include "significance/pair_significance.h"
#include "tolbrane.h"
#include "synthetic_network.h"

namespace {

// The name the first hub gets: markup, quotes, accents and a control
// character, which the page must show as text (the control character as
// U+FFFD).
constexpr const char* kHubName = "<b>A&amp;B</b> \"x\" 'y' caf\xC3\xA9\x01";
constexpr const char* kHubNameShown = "<b>A&amp;B</b> \"x\" 'y' caf\xC3\xA9\xEF\xBF\xBD";

RunReport sample_report(const std::string& kind)
{
    if (kind == "one-gene") {
        RunReport report = synthetic_report(synthetic_network(1, 0, 3, false), 128, false, 3);
        report._null_expected.clear();
        return report;
    }
    if (kind == "no-links") {
        RunReport report = synthetic_report(synthetic_network(3000, 0, 5, false), 128, false, 5);
        report._run._threshold = 0.95;
        return report;
    }
    const bool fdr = kind == "fdr";
    RunReport report = synthetic_report(synthetic_network(3000, 20000, 7, fdr), 128, fdr, 7);
    if (kind != "example" && !report._hubs.empty()) report._hubs[0]._name = kHubName;
    return report;
}

// `text` as a JSON string (UTF-8 passes as it is).
std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// The nonzero cells of the 2-D histogram once neighbours are merged to fit
// the figure (rows and columns merged by the same whole factor each).
uint64_t density_cells(const RunReport& report)
{
    if (report._entropy_edges.size() < 2 || report._score_edges.size() < 2) return 0;
    const size_t rows = report._entropy_edges.size() - 1, columns = report._score_edges.size() - 1;
    const size_t row_factor = (rows + kReportDensityRows - 1) / kReportDensityRows;
    const size_t column_factor = (columns + kReportDensityColumns - 1) / kReportDensityColumns;
    std::set<std::pair<size_t, size_t>> cells;
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns; ++c)
            if (report._entropy_score_counts[r * columns + c] != 0) cells.emplace(r / row_factor, c / column_factor);
    return cells.size();
}

uint64_t nonzero(const auto& counts)
{
    return uint64_t(std::count_if(counts.begin(), counts.end(), [](auto c) { return c != 0; }));
}

// The report of a run on the table at `path` with this threshold, or with
// this false discovery rate when fdr > 0, as the run builds it (the run's
// time and memory aside).
bool table_report(const char* path, float threshold, double fdr, RunReport& report)
{
    InputTable table;
    LoadFailure failure;
    if (!load_input_table(path, &table, &failure)) return false;
    std::unique_ptr<BinnedTable, decltype(&free_binned_table)> binned(table.binned(), free_binned_table);
    if (binned == nullptr) return false;
    MiSettings settings;
    init_mi_settings(&settings);
    MiLinkArrays arrays;
    if (!collect_mi_links(binned.get(), fdr > 0 ? -1.0f : threshold, 0, binned->n, settings, &arrays)) return false;
    std::vector<MiLink> links;
    for (size_t e = 0; e < arrays._first.size(); ++e) links.push_back({arrays._first[e], arrays._second[e], arrays._score[e]});
    std::vector<SignificantPair> significant;
    if (fdr > 0) {
        // The significant pairs, with the cell the scorer gave (0 where none).
        if (!significant_pairs(*binned, fdr, 1, nullptr, &significant)) return false;
        std::map<std::pair<uint32_t, uint32_t>, int8_t> cells;
        for (const MiLink& link : links) cells[{link._first, link._second}] = link._score;
        links.clear();
        for (const SignificantPair& pair : significant) {
            const auto found = cells.find({pair.first, pair.second});
            links.push_back({pair.first, pair.second, found == cells.end() ? int8_t{0} : found->second});
        }
    }
    const std::vector<NetworkGene> genes = binned_network_genes(*binned, table);
    ScoreSample scores;
    if (!sample_scores(*binned, genes, uint64_t{1} << 40, 1, scores)) return false;
    std::vector<double> null_expected;
    if (fdr > 0 && !null_score_counts(*binned, genes, uint64_t{1} << 40, 1, kNullShuffles, kNullSeed, null_expected))
        return false;
    ReportRunFacts facts;
    facts._threshold = fdr > 0 ? NAN : threshold;
    facts._fdr_level = fdr > 0 ? fdr : NAN;
    fill_table_facts(facts, table, *binned);
    std::vector<NetworkLink> measured = measured_links(*binned, links, genes, 1);
    for (size_t e = 0; e < significant.size(); ++e) {
        measured[e]._p = std::exp2(significant[e].log2_p);
        measured[e]._q = significant[e].q;
    }
    report = assemble_run_report(facts, *binned, genes, measured, scores, null_expected);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool from_table = argc == 6 && std::string(argv[1]) == "table";
    if (argc != 4 && !from_table) {
        std::fprintf(stderr,
                     "usage: %s full|fdr|no-links|one-gene|example PAGE.html EXPECTED.json\n"
                     "       %s table TABLE THRESHOLD PAGE.html EXPECTED.json\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    RunReport report;
    if (from_table) {
        const std::string rule = argv[3];
        const bool fdr = rule.starts_with("fdr=");
        if (!table_report(argv[2], fdr ? 0.95f : std::strtof(rule.c_str(), nullptr),
                          fdr ? std::strtod(rule.c_str() + 4, nullptr) : 0.0, report)) {
            std::fprintf(stderr, "cannot score %s\n", argv[2]);
            return 1;
        }
        argv += 2;
    } else {
        report = sample_report(kind);
    }
    std::FILE* page = std::fopen(argv[2], "wb");
    if (page == nullptr || !write_run_report(page, report) || std::fclose(page) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    // The sample's network lies within the drawn bounds, so its marks follow
    // from the inputs directly.
    if (report._network_links.size() > kReportNetworkLinks) return 1;
    uint64_t distinct_degrees = 0;
    for (size_t d = 1; d < report._degree_counts.size(); ++d) distinct_degrees += report._degree_counts[d] != 0;
    uint64_t joint_cells = 0;
    for (size_t t = 0; t < std::min<size_t>(report._joint_tables.size(), kReportJointTables); ++t)
        joint_cells += nonzero(report._joint_tables[t]._counts);
    const bool any_threshold_count =
        nonzero(report._links_by_threshold) + nonzero(report._genes_by_threshold) > 0;
    const uint64_t network_nodes = report._network_links.empty() ? 0 : report._network_genes.size();
    std::FILE* expected = std::fopen(argv[3], "w");
    if (expected == nullptr) return 1;
    std::fprintf(expected,
                 "{\"bars\": %llu, \"null_paths\": %d, \"threshold_curves\": %d, \"q_figure\": %s, \"q_curves\": %d,\n"
                 " \"density_cells\": %llu, \"distinct_degrees\": %llu, \"hub_rows\": %zu,\n"
                 " \"network_edges\": %zu, \"network_nodes\": %llu, \"network_labels\": %llu,\n"
                 " \"joint_tables\": %zu, \"joint_cells\": %llu, \"hub_name\": %s}\n",
                 (unsigned long long)nonzero(report._score_counts),
                 report._null_expected.size() == 101 && nonzero(report._score_counts) > 0 ? 1 : 0,
                 any_threshold_count ? 2 : 0, report._links_by_q.empty() && std::isnan(report._run._fdr_level) ? "false" : "true",
                 report._links_by_q.empty() ? 0 : 1, (unsigned long long)density_cells(report),
                 (unsigned long long)distinct_degrees, std::min<size_t>(report._hubs.size(), kReportHubs),
                 report._network_links.size(), (unsigned long long)network_nodes,
                 (unsigned long long)std::min<uint64_t>(network_nodes, kReportNetworkLabels),
                 std::min<size_t>(report._joint_tables.size(), kReportJointTables), (unsigned long long)joint_cells,
                 json_string(report._hubs.empty() || kind == "example" || from_table ? "" : kHubNameShown).c_str());
    return std::fclose(expected) == 0 ? 0 : 1;
}
