#include <algorithm>
#include <cmath>

#include "network/export_text.h"
#include "report_colours.h"
#include "report_figure_parts.h"
#include "report_sections.h"
#include "report_text.h"
#include "svg_chart.h"

namespace {

constexpr ChartFrame kFrame{580, 340, 66, 18, 34, 46};

void append_degree_figure(std::string& out, const RunReport& report)
{
    const std::vector<uint64_t>& counts = report._degree_counts;
    uint64_t genes = 0;
    size_t highest = 0;
    for (size_t d = 1; d < counts.size(); ++d) {
        genes += counts[d];
        if (counts[d] > 0) highest = d;
    }
    open_figure(out, "fig-degrees", "Degree distribution");
    open_chart(out, kFrame, "Share of linked genes with at least each degree, log-log");
    const double lowest_share = genes == 0 ? 0.1 : std::pow(10.0, std::floor(std::log10(1.0 / double(genes))));
    const ChartScale x = log_scale(1, std::max<double>(10, std::pow(10.0, std::ceil(std::log10(double(highest) + 1)))),
                                   kFrame.plot_left(), kFrame.plot_right());
    const ChartScale y = log_scale(lowest_share, 1, kFrame.plot_bottom(), kFrame.plot_top());
    draw_axes(out, kFrame, x, y, "degree d (links of a gene, log scale)",
              "share of linked genes with degree \xE2\x89\xA5 d (log scale)", 8, 6);
    if (genes == 0) {
        draw_no_data(out, kFrame, "no gene has a link");
    } else {
        // Complementary cumulative: the genes with degree >= d, from the top.
        std::vector<std::pair<size_t, uint64_t>> points;
        uint64_t at_least = 0;
        for (size_t d = highest; d >= 1; --d) {
            at_least += counts[d];
            if (counts[d] > 0) points.emplace_back(d, at_least);
        }
        std::reverse(points.begin(), points.end());
        std::string path, marks, tip;
        double last_x = -1e9;
        for (size_t i = 0; i < points.size(); ++i) {
            const auto [d, n] = points[i];
            const double px = x.at(double(d)), py = y.at(double(n) / double(genes));
            // A point per 1.5 pixels at most, so the figure stays small
            // whatever the degrees; the highest degree is always drawn.
            if (px - last_x < 1.5 && i + 1 < points.size()) continue;
            last_x = px;
            path += i == 0 ? "M" : " L";
            append_coordinate(path, px);
            path += ' ';
            append_coordinate(path, py);
            tip.clear();
            tip += "degree \xE2\x89\xA5 ";
            append_count(tip, d);
            tip += ": ";
            append_count(tip, n);
            tip += n == 1 ? " gene (" : " genes (";
            append_percent(tip, double(n) / double(genes));
            tip += ')';
            marks += "<circle class=\"point\" cx=\"";
            append_coordinate(marks, px);
            marks += "\" cy=\"";
            append_coordinate(marks, py);
            marks += "\" r=\"3\"><title>" + tip + "</title></circle>";
        }
        out += "<path class=\"ccdf\" d=\"" + path + "\"/>\n<g class=\"marks\">" + marks + "</g>\n";
    }
    close_chart(out);
    std::string caption = "For each degree d, the share of the ";
    append_count(caption, genes);
    caption += " linked genes that have d links or more, on log scales. A long straight fall means a heavy tail: "
               "a few hubs hold many of the links.";
    close_figure(out, caption);
}

void append_hub_table(std::string& out, const RunReport& report, bool wide)
{
    open_figure(out, "hub-table", "Top hub genes", wide);
    if (report._hubs.empty()) {
        out += "<p class=\"no-data\">No gene has a link.</p>";
    } else {
        out += "<table class=\"hubs\"><thead><tr><th>rank</th><th>ID</th><th>name</th><th>degree</th>"
               "<th>entropy (bits)</th><th>outside main bin</th></tr></thead><tbody>\n";
        const size_t shown = std::min<size_t>(report._hubs.size(), kReportHubs);
        for (size_t h = 0; h < shown; ++h) {
            const ReportGene& gene = report._hubs[h];
            out += "<tr><td>";
            append_integer(out, static_cast<long long>(h + 1));
            out += "</td><td>";
            append_label(out, gene._id, 40);
            out += "</td><td>";
            append_label(out, gene._name, 40);
            out += "</td><td>";
            append_count(out, gene._degree);
            out += "</td><td>";
            append_fixed(out, gene._entropy, 3);
            out += "</td><td>";
            append_percent(out, gene._outside_share);
            out += "</td></tr>\n";
        }
        out += "</tbody></table>\n";
    }
    close_figure(out, "The genes with the most links. A hub of low entropy (few samples outside its main bin) is "
                      "more likely an artefact than a regulator.");
}

}  // namespace

void append_degree_figures(std::string& out, const RunReport& report, bool wide_hubs)
{
    append_degree_figure(out, report);
    append_hub_table(out, report, wide_hubs);
}
