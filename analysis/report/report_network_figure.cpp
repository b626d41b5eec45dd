#include <algorithm>
#include <cmath>
#include <numeric>

#include "network/export_text.h"
#include "force_layout.h"
#include "report_colours.h"
#include "report_figure_parts.h"
#include "report_sections.h"
#include "report_text.h"
#include "svg_chart.h"

namespace {

constexpr double kWidth = 1160, kHeight = 600;
constexpr double kPadX = 96, kPadTop = 40, kPadBottom = 24;

// The part of the report's network that is drawn: the first links (with
// valid genes) and the genes they join, in the report's order.
struct DrawnNetwork {
    std::vector<uint32_t> _genes;  // indices into _network_genes
    std::vector<const NetworkLink*> _links;
    std::vector<std::pair<uint32_t, uint32_t>> _edges;  // into _genes
    std::vector<double> _x, _y;                         // each drawn gene's place, in pixels
};

DrawnNetwork drawn_network(const RunReport& report)
{
    DrawnNetwork drawn;
    const size_t gene_count = report._network_genes.size();
    std::vector<uint32_t> slot(gene_count, UINT32_MAX);
    for (const NetworkLink& link : report._network_links) {
        if (drawn._links.size() == kReportNetworkLinks) break;
        if (link._first >= gene_count || link._second >= gene_count || link._first == link._second) continue;
        drawn._links.push_back(&link);
        slot[link._first] = slot[link._second] = 0;
    }
    for (uint32_t g = 0; g < gene_count; ++g) {
        if (slot[g] == UINT32_MAX) continue;
        slot[g] = static_cast<uint32_t>(drawn._genes.size());
        drawn._genes.push_back(g);
    }
    for (const NetworkLink* link : drawn._links) drawn._edges.emplace_back(slot[link->_first], slot[link->_second]);
    return drawn;
}

void append_gene_tip(std::string& out, const ReportGene& gene)
{
    append_label(out, gene._name.empty() ? gene._id : gene._name, 40);
    if (!gene._name.empty()) {
        out += " (";
        append_label(out, gene._id, 40);
        out += ')';
    }
    out += ": degree ";
    append_count(out, gene._degree);
    out += ", entropy ";
    append_fixed(out, gene._entropy, 3);
    out += " bits, ";
    append_percent(out, gene._outside_share);
    out += " of samples outside the main bin";
}

void append_link_tip(std::string& out, const NetworkLink& link, const ReportGene& first, const ReportGene& second)
{
    append_label(out, first._name.empty() ? first._id : first._name, 40);
    out += " \xE2\x80\x93 ";
    append_label(out, second._name.empty() ? second._id : second._name, 40);
    out += ": score ";
    append_integer(out, link._score);
    out += "%, reverse ";
    append_integer(out, link._reverse_score);
    out += "%, MI ";
    append_fixed(out, link._mi_bits, 3);
    out += " bits";
    if (!std::isnan(link._q)) {
        out += ", q ";
        append_shortest(out, link._q);
    }
}

// The links as lines, wider for more mutual information.
void append_edges(std::string& out, const RunReport& report, const DrawnNetwork& drawn)
{
    double low_mi = INFINITY, high_mi = -INFINITY;
    for (const NetworkLink* link : drawn._links)
        if (std::isfinite(link->_mi_bits)) {
            low_mi = std::min(low_mi, link->_mi_bits);
            high_mi = std::max(high_mi, link->_mi_bits);
        }
    out += "<g class=\"edges\">";
    std::string tip;
    for (size_t e = 0; e < drawn._links.size(); ++e) {
        const NetworkLink& link = *drawn._links[e];
        const auto [a, b] = drawn._edges[e];
        const double share = high_mi > low_mi ? (link._mi_bits - low_mi) / (high_mi - low_mi) : 1.0;
        tip.clear();
        append_link_tip(tip, link, report._network_genes[link._first], report._network_genes[link._second]);
        out += "<line class=\"edge\" x1=\"";
        append_coordinate(out, drawn._x[a]);
        out += "\" y1=\"";
        append_coordinate(out, drawn._y[a]);
        out += "\" x2=\"";
        append_coordinate(out, drawn._x[b]);
        out += "\" y2=\"";
        append_coordinate(out, drawn._y[b]);
        out += "\" stroke-width=\"";
        append_fixed(out, 0.8 + 2.4 * (std::isfinite(share) ? share : 1.0), 2);
        out += "\"><title>" + tip + "</title></line>";
    }
    out += "</g>\n";
}

// The genes as circles whose area grows with their degree; the genes of
// highest degree (ties in the report's order) are hubs, labelled on the side
// away from the middle.
void append_nodes(std::string& out, const RunReport& report, const DrawnNetwork& drawn)
{
    const auto degree = [&](uint32_t node) { return report._network_genes[drawn._genes[node]]._degree; };
    std::vector<uint32_t> order(drawn._genes.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return degree(a) > degree(b); });
    std::vector<uint8_t> labelled(drawn._genes.size(), 0);
    for (size_t i = 0; i < order.size() && i < kReportNetworkLabels; ++i) labelled[order[i]] = 1;
    const uint32_t top_degree = order.empty() ? 1 : std::max(1u, degree(order[0]));

    out += "<g class=\"nodes\">";
    std::string labels, tip;
    for (uint32_t node = 0; node < drawn._genes.size(); ++node) {
        const ReportGene& gene = report._network_genes[drawn._genes[node]];
        const double radius = 3 + 6 * std::sqrt(double(gene._degree) / top_degree);
        tip.clear();
        append_gene_tip(tip, gene);
        out += labelled[node] != 0 ? "<circle class=\"node hub\" cx=\"" : "<circle class=\"node\" cx=\"";
        append_coordinate(out, drawn._x[node]);
        out += "\" cy=\"";
        append_coordinate(out, drawn._y[node]);
        out += "\" r=\"";
        append_coordinate(out, radius);
        out += "\"><title>" + tip + "</title></circle>";
        if (labelled[node] == 0) continue;
        const bool right = drawn._x[node] >= kWidth / 2;
        labels += "<text class=\"node-label\" x=\"";
        append_coordinate(labels, drawn._x[node] + (right ? radius + 3 : -radius - 3));
        labels += "\" y=\"";
        append_coordinate(labels, drawn._y[node] + 4);
        labels += right ? "\" text-anchor=\"start\">" : "\" text-anchor=\"end\">";
        append_label(labels, gene._name.empty() ? gene._id : gene._name, 16);
        labels += "</text>";
    }
    out += "</g>\n<g class=\"labels\">" + labels + "</g>\n";
}

}  // namespace

void append_network_section(std::string& out, const RunReport& report)
{
    DrawnNetwork drawn = drawn_network(report);
    out += "<section id=\"network\"><h2>The network around the top hubs</h2>\n";
    open_figure(out, "fig-network", "Links around the top hubs", true);
    if (drawn._links.empty()) {
        const ChartFrame frame{kWidth, 80, 0, 0, 0, 0};
        open_chart(out, frame, "No links to draw");
        out += "<rect class=\"plot\" x=\"0\" y=\"0\" width=\"1160\" height=\"80\"/>\n";
        draw_no_data(out, frame, "no links to draw");
        close_chart(out);
        close_figure(out, "The links around the top hubs would be drawn here.");
        out += "</section>\n";
        return;
    }
    const double inner_width = kWidth - 2 * kPadX, inner_height = kHeight - kPadTop - kPadBottom;
    const std::vector<LayoutPoint> layout =
        force_layout(static_cast<uint32_t>(drawn._genes.size()), drawn._edges, inner_width / inner_height);
    for (const LayoutPoint& point : layout) {
        drawn._x.push_back(kPadX + point._x * inner_width);
        drawn._y.push_back(kPadTop + point._y * inner_height);
    }
    const ChartFrame frame{kWidth, kHeight, 0, 0, 0, 0};
    open_chart(out, frame, "Force-directed drawing of the links around the top hub genes");
    out += "<rect class=\"plot\" x=\"0\" y=\"0\" width=\"1160\" height=\"600\"/>\n";
    append_edges(out, report, drawn);
    append_nodes(out, report, drawn);
    draw_legend_entry(out, 12, 20, "box", kColourVermillion, "", "labelled hubs");
    draw_legend_entry(out, 130, 20, "box", kColourBlue, "", "other genes");
    draw_legend_entry(out, 240, 20, "line", "#8a8a8a", "", "link (wider: more mutual information)");
    close_chart(out);
    std::string caption = "The ";
    append_count(caption, drawn._links.size());
    caption += " links drawn join ";
    append_count(caption, drawn._genes.size());
    caption += " genes: each top hub\xE2\x80\x99s strongest links in turn, then the strongest links among the genes "
               "so chosen. Node area grows with the gene\xE2\x80\x99s degree in the whole network. Laid out by "
               "Fruchterman\xE2\x80\x93Reingold forces from a fixed start, so the same links always give the same "
               "drawing.";
    close_figure(out, caption);
    out += "</section>\n";
}
