#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "network/network_data.h"
#include "report/force_layout.h"
#include "report/report_inputs.h"
#include "report/report_writer.h"
#include "synthetic_network.h"

namespace {

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const char* const kFigures[] = {"id=\"fig-scores\"",  "id=\"fig-threshold\"", "id=\"fig-density\"",
                                "id=\"fig-degrees\"", "id=\"hub-table\"",     "id=\"fig-network\"",
                                "id=\"fig-joint\""};

TEST(RunReportPage, HoldsEveryFigureEvenWithNothingToShow)
{
    RunReport empty;
    const std::string page = run_report_html(empty);
    for (const char* figure : kFigures) EXPECT_EQ(occurrences(page, figure), 1u) << figure;
    EXPECT_EQ(occurrences(page, "id=\"fig-q\""), 0u);
    EXPECT_GE(occurrences(page, "class=\"no-data\""), 5u);
    EXPECT_EQ(occurrences(page, "<rect class=\"bar\""), 0u);
    EXPECT_NE(page.find("not measured"), std::string::npos);
}

TEST(RunReportPage, FetchesNothingAndKeepsGeneTextAsText)
{
    const SyntheticNetwork network = synthetic_network(500, 3000, 3, true);
    RunReport report = synthetic_report(network, 64, true, 3);
    const std::string hostile = "</title><script>alert(1)</script><svg onload=alert(2)>";
    report._run._input = hostile;
    report._run._command_line = hostile;
    report._hubs.at(0)._name = hostile;
    report._network_genes.at(0)._id = hostile;
    report._joint_tables.at(0)._first._name = hostile;
    const std::string page = run_report_html(report);
    EXPECT_EQ(occurrences(page, "<script"), 1u);
    EXPECT_EQ(page.find("<svg onload"), std::string::npos);
    EXPECT_NE(page.find("&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    for (const char* reference : {" src=", " href=", "url(", "@import", "http://", "https://"}) {
        // The only address on the page is the SVG namespace, which is a name, not a fetch.
        const size_t expected =
            std::string(reference) == "http://" ? occurrences(page, "http://www.w3.org/2000/svg") : 0;
        EXPECT_EQ(occurrences(page, reference), expected) << reference;
    }
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none';"), std::string::npos);
    EXPECT_EQ(occurrences(page, "id=\"fig-q\""), 1u);
}

TEST(RunReportPage, StaysSmallWhateverTheInputs)
{
    // Every list far beyond what the page draws.
    const SyntheticNetwork network = synthetic_network(20000, 100000, 9, true);
    RunReport report = synthetic_report(network, 128, true, 9);
    const std::string long_text(100000, 'x');
    report._run._command_line = report._run._input = report._run._version = long_text;
    for (ReportGene& gene : report._hubs) gene._id = gene._name = long_text;
    report._degree_counts.assign(1000000, 1);
    report._links_by_q.clear();
    for (uint64_t k = 1; k <= 1000000; ++k) report._links_by_q.push_back({double(k) * 1e-6, k});
    report._entropy_edges.resize(1001);
    report._score_edges.resize(1001);
    std::iota(report._entropy_edges.begin(), report._entropy_edges.end(), 0.0);
    std::iota(report._score_edges.begin(), report._score_edges.end(), 0.0);
    report._entropy_score_counts.assign(1000 * 1000, 7);
    for (ReportGene& gene : report._network_genes) gene._name = long_text;
    report._network_links.clear();
    for (uint32_t g = 1; g < report._network_genes.size(); ++g)
        for (uint32_t h = 0; h < g; ++h) report._network_links.push_back({h, g, 99, 99, 1.0, 0.01, 0.02});
    report._joint_tables.resize(1000, report._joint_tables.at(0));
    for (ReportJointTable& table : report._joint_tables) table._counts.fill(5);

    const std::string page = run_report_html(report);
    EXPECT_LT(page.size(), 2000000u);
    EXPECT_EQ(occurrences(page, "<line class=\"edge\""), kReportNetworkLinks);
    EXPECT_EQ(occurrences(page, "<tr><td>"), kReportHubs + 101u);  // hub rows and the numbers table
    EXPECT_EQ(occurrences(page, "<div class=\"joint\">"), kReportJointTables);
    // 1,000 x 1,000 cells merge by 21 x 20 into 48 x 50.
    const size_t density = page.find("id=\"fig-density\"");
    EXPECT_EQ(occurrences(page.substr(density, page.find("</figure>", density) - density), "<rect x="),
              48u * 50u + 24u);  // and the colour bar
    const size_t joint = page.find("id=\"fig-joint\"");
    EXPECT_EQ(occurrences(page.substr(joint), "<rect x="), kReportJointTables * 289u);
}

TEST(RunReportPage, SameReportSamePage)
{
    const RunReport report = synthetic_report(synthetic_network(800, 5000, 4, false), 128, false, 4);
    const std::string page = run_report_html(report);
    EXPECT_EQ(run_report_html(report), page);
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(write_run_report(stream, report));
    EXPECT_EQ(std::ftell(stream), long(page.size()));
    std::fclose(stream);
    if (std::FILE* full = std::fopen("/dev/full", "w")) {
        EXPECT_FALSE(write_run_report(full, report));
        std::fclose(full);
    }
}

double distance(const LayoutPoint& a, const LayoutPoint& b)
{
    return std::hypot(a._x - b._x, a._y - b._y);
}

TEST(ForceLayout, IsFixedByItsInputsAndSeparatesWhatIsNotJoined)
{
    // Two cliques of eight joined by nothing, and a path of six.
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t base : {0u, 8u})
        for (uint32_t i = 0; i < 8; ++i)
            for (uint32_t j = i + 1; j < 8; ++j) edges.emplace_back(base + i, base + j);
    for (uint32_t i = 16; i < 21; ++i) edges.emplace_back(i, i + 1);
    const std::vector<LayoutPoint> layout = force_layout(22, edges, 1.5, 150, 7);
    EXPECT_EQ(force_layout(22, edges, 1.5, 150, 7)[7]._x, layout[7]._x);
    EXPECT_NE(force_layout(22, edges, 1.5, 150, 8)[7]._x, layout[7]._x);
    for (const LayoutPoint& p : layout) {
        EXPECT_GE(p._x, 0.0);
        EXPECT_LE(p._x, 1.0);
        EXPECT_GE(p._y, 0.0);
        EXPECT_LE(p._y, 1.0);
    }
    double within = 0, across = 0;
    for (uint32_t i = 0; i < 8; ++i)
        for (uint32_t j = 0; j < 8; ++j) {
            within += distance(layout[i], layout[j]) + distance(layout[8 + i], layout[8 + j]);
            across += 2 * distance(layout[i], layout[8 + j]);
        }
    EXPECT_LT(within * 2, across);
    // Along the path each step is shorter than the path's span.
    EXPECT_LT(distance(layout[16], layout[17]) * 2, distance(layout[16], layout[21]));
}

TEST(ForceLayout, TakesAnyNumberOfNodesAndIgnoresBadEdges)
{
    EXPECT_TRUE(force_layout(0, {}).empty());
    const std::vector<LayoutPoint> one = force_layout(1, {});
    EXPECT_EQ(one[0]._x, 0.5);
    EXPECT_EQ(one[0]._y, 0.5);
    const std::vector<std::pair<uint32_t, uint32_t>> bad = {{0, 0}, {0, 9}, {0, 1}};
    const std::vector<LayoutPoint> two = force_layout(2, bad);
    EXPECT_TRUE(std::isfinite(two[0]._x) && std::isfinite(two[1]._y));
    EXPECT_GT(distance(two[0], two[1]), 0.5);
}

TEST(ReportInputs, DegreesRanksAndHubs)
{
    const std::vector<NetworkLink> links = {{0, 1, 1, 1, 1, NAN, NAN}, {0, 3, 1, 1, 1, NAN, NAN},
                                            {1, 3, 1, 1, 1, NAN, NAN}, {3, 4, 1, 1, 1, NAN, NAN}};
    const std::vector<uint32_t> degrees = link_degrees(links, 6);
    EXPECT_EQ(degrees, (std::vector<uint32_t>{2, 2, 0, 3, 1, 0}));
    EXPECT_EQ(hub_ranks(degrees), (std::vector<uint32_t>{2, 3, 0, 1, 4, 0}));
    EXPECT_EQ(top_hubs(degrees, 2), (std::vector<uint32_t>{3, 0}));
    EXPECT_EQ(degree_histogram(degrees), (std::vector<uint64_t>{2, 1, 2, 1}));
    std::vector<NetworkLink> kept = links;
    keep_flagged_links(kept, std::vector<uint8_t>{1, 0, 0, 1});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1]._first, 3u);
}

TEST(ReportInputs, NeighbourhoodTakesEachHubsStrongestLinksInTurn)
{
    // Hubs 0 (degree 6) and 1 (degree 4); link scores fall with the other gene.
    std::vector<NetworkLink> links;
    for (uint32_t g = 2; g < 8; ++g) links.push_back({0, g, int8_t(100 - g), 0, 1.0, NAN, NAN});
    for (uint32_t g = 8; g < 12; ++g) links.push_back({1, g, int8_t(100 - g), 0, 1.0, NAN, NAN});
    links.push_back({2, 8, 50, 0, 1.0, NAN, NAN});   // between genes the hubs bring in
    links.push_back({6, 7, 90, 0, 1.0, NAN, NAN});   // between genes left out at first
    std::sort(links.begin(), links.end(), [](const NetworkLink& a, const NetworkLink& b) {
        return a._first != b._first ? a._first < b._first : a._second < b._second;
    });
    const std::vector<uint32_t> degrees = link_degrees(links, 12);
    const auto pairs = [&](const std::vector<uint32_t>& chosen) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t e : chosen) out.emplace_back(links[e]._first, links[e]._second);
        return out;
    };
    // Three quarters of 4 is 3: turns 0, 1, 0; then the strongest link among those genes.
    EXPECT_EQ(pairs(hub_neighbourhood(links, degrees, 2, 4)),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {0, 3}, {1, 8}, {2, 8}}));
    const std::vector<uint32_t> all = hub_neighbourhood(links, degrees, 2, 100);
    EXPECT_EQ(all.size(), links.size());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

TEST(ReportInputs, NetworkOfTheReportKeepsGenesWithTheirLinks)
{
    const SyntheticNetwork network = synthetic_network(2000, 15000, 12, false);
    RunReport report;
    fill_report_network(report, network._links, network._genes);
    ASSERT_EQ(report._hubs.size(), kReportHubs);
    EXPECT_TRUE(std::is_sorted(report._hubs.begin(), report._hubs.end(),
                               [](const ReportGene& a, const ReportGene& b) { return a._degree > b._degree; }));
    EXPECT_EQ(std::accumulate(report._degree_counts.begin() + 1, report._degree_counts.end(), uint64_t{0}) +
                  report._degree_counts[0],
              network._genes.size());
    EXPECT_EQ(report._network_links.size(), kReportNetworkLinks);
    EXPECT_TRUE(links_in_pair_order(report._network_links, uint32_t(report._network_genes.size())));
    // Each drawn link is a listed link between the same two genes.
    for (const NetworkLink& link : report._network_links) {
        const std::string& first = report._network_genes[link._first]._id;
        const std::string& second = report._network_genes[link._second]._id;
        const bool listed = std::any_of(network._links.begin(), network._links.end(), [&](const NetworkLink& l) {
            return network._genes[l._first]._id == first && network._genes[l._second]._id == second &&
                   l._mi_bits == link._mi_bits;
        });
        EXPECT_TRUE(listed) << first << " " << second;
    }
}

}  // namespace
