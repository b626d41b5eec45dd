#include <algorithm>
#include <cmath>

#include "network/export_text.h"
#include "report_colours.h"
#include "report_figure_parts.h"
#include "report_sections.h"
#include "report_text.h"
#include "svg_chart.h"

namespace {

// Where a count lies on the colour scale: log(count) / log(most).
double colour_position(uint64_t count, uint64_t most)
{
    return most > 1 ? std::log(double(count)) / std::log(double(most)) : 1.0;
}

// The 2-D histogram with neighbouring bins merged until it fits the page.
struct MergedHistogram {
    std::vector<double> _rows;     // edges of the entropy bins
    std::vector<double> _columns;  // edges of the score bins
    std::vector<uint64_t> _counts;
};

bool histogram_valid(const RunReport& report)
{
    const size_t rows = report._entropy_edges.size(), columns = report._score_edges.size();
    if (rows < 2 || columns < 2 || report._entropy_score_counts.size() != (rows - 1) * (columns - 1)) return false;
    const auto finite_ascending = [](const std::vector<double>& edges) {
        for (size_t i = 0; i < edges.size(); ++i)
            if (!std::isfinite(edges[i]) || (i > 0 && !(edges[i] > edges[i - 1]))) return false;
        return true;
    };
    return finite_ascending(report._entropy_edges) && finite_ascending(report._score_edges);
}

std::vector<double> merged_edges(const std::vector<double>& edges, size_t factor)
{
    std::vector<double> merged;
    for (size_t i = 0; i + 1 < edges.size(); i += factor) merged.push_back(edges[i]);
    merged.push_back(edges.back());
    return merged;
}

MergedHistogram merge_histogram(const RunReport& report)
{
    const size_t rows = report._entropy_edges.size() - 1, columns = report._score_edges.size() - 1;
    const size_t row_factor = (rows + kReportDensityRows - 1) / kReportDensityRows;
    const size_t column_factor = (columns + kReportDensityColumns - 1) / kReportDensityColumns;
    MergedHistogram merged{merged_edges(report._entropy_edges, row_factor),
                           merged_edges(report._score_edges, column_factor), {}};
    const size_t merged_columns = merged._columns.size() - 1;
    merged._counts.assign((merged._rows.size() - 1) * merged_columns, 0);
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns; ++c)
            merged._counts[(r / row_factor) * merged_columns + c / column_factor] +=
                report._entropy_score_counts[r * columns + c];
    return merged;
}

// A vertical colour bar from 1 to `most` at the right of the plot.
void append_colour_bar(std::string& out, double x, double top, double bottom, uint64_t most, std::string_view unit)
{
    constexpr int kSteps = 24;
    const double height = (bottom - top) / kSteps;
    out += "<g class=\"colourbar\">";
    for (int i = 0; i < kSteps; ++i) {
        out += "<rect x=\"";
        append_coordinate(out, x);
        out += "\" y=\"";
        append_coordinate(out, bottom - (i + 1) * height);
        out += "\" width=\"12\" height=\"";
        append_coordinate(out, height + 0.3);
        out += "\" fill=\"";
        append_sequential_colour(out, (i + 0.5) / kSteps);
        out += "\"/>";
    }
    out += "<text class=\"tick\" x=\"";
    append_coordinate(out, x + 16);
    out += "\" y=\"";
    append_coordinate(out, bottom);
    out += "\">1</text><text class=\"tick\" x=\"";
    append_coordinate(out, x + 16);
    out += "\" y=\"";
    append_coordinate(out, top + 8);
    out += "\">";
    append_count(out, most);
    out += "</text><text class=\"tick\" x=\"";
    append_coordinate(out, x);
    out += "\" y=\"";
    append_coordinate(out, top - 8);
    out += "\">";
    append_html(out, unit);
    out += "</text></g>\n";
}

}  // namespace

void append_density_figure(std::string& out, const RunReport& report)
{
    constexpr ChartFrame kFrame{580, 340, 66, 92, 34, 46};
    open_figure(out, "fig-density", "Score against the first gene\xE2\x80\x99s entropy");
    open_chart(out, kFrame, "Two-dimensional histogram of the scored pairs by entropy and score");
    if (!histogram_valid(report)) {
        const ChartScale x = linear_scale(0, std::log2(17.0), kFrame.plot_left(), kFrame.plot_right());
        const ChartScale y = linear_scale(0, 100, kFrame.plot_bottom(), kFrame.plot_top());
        draw_axes(out, kFrame, x, y, "entropy of the first gene (bits)", "score (%)", 8, 5);
        draw_no_data(out, kFrame, "no histogram was given");
        close_chart(out);
        close_figure(out, "Each scored pair by its first gene\xE2\x80\x99s entropy and its score.");
        return;
    }
    const MergedHistogram merged = merge_histogram(report);
    const ChartScale x =
        linear_scale(merged._rows.front(), merged._rows.back(), kFrame.plot_left(), kFrame.plot_right());
    const ChartScale y =
        linear_scale(merged._columns.front(), merged._columns.back(), kFrame.plot_bottom(), kFrame.plot_top());
    draw_axes(out, kFrame, x, y, "entropy of the first gene (bits)", "score (%)", 8, 5);
    const uint64_t most = *std::max_element(merged._counts.begin(), merged._counts.end());
    const size_t columns = merged._columns.size() - 1;
    if (most == 0) draw_no_data(out, kFrame, "no pair was scored");
    out += "<g class=\"cells\">";
    std::string tip, fill;
    for (size_t r = 0; r + 1 < merged._rows.size(); ++r) {
        for (size_t c = 0; c < columns; ++c) {
            const uint64_t count = merged._counts[r * columns + c];
            if (count == 0) continue;
            const double x0 = x.at(merged._rows[r]), x1 = x.at(merged._rows[r + 1]);
            const double y0 = y.at(merged._columns[c + 1]), y1 = y.at(merged._columns[c]);
            tip.clear();
            append_shortest(tip, merged._rows[r]);
            tip += "\xE2\x80\x93";
            append_shortest(tip, merged._rows[r + 1]);
            tip += " bits, ";
            append_shortest(tip, merged._columns[c]);
            tip += "\xE2\x80\x93";
            append_shortest(tip, merged._columns[c + 1]);
            tip += "%: ";
            append_count(tip, count);
            tip += count == 1 ? " pair" : " pairs";
            fill.clear();
            append_sequential_colour(fill, colour_position(count, most));
            append_rect_mark(out, "", x0, y0, x1 - x0 + 0.2, y1 - y0 + 0.2, fill, tip);
        }
    }
    out += "</g>\n";
    if (most > 0)
        append_colour_bar(out, kFrame.plot_right() + 14, kFrame.plot_top() + 10, kFrame.plot_bottom(), most, "pairs");
    close_chart(out);
    close_figure(out, "Each scored pair by its first gene\xE2\x80\x99s entropy and its score; colour: pairs in the "
                      "cell, on a log scale. A first gene of low entropy (few samples outside its main bin) scores "
                      "high easily, so high scores crowded at the left are likely artefacts rather than "
                      "co-expression.");
}

namespace {

void append_joint_table(std::string& out, const ReportJointTable& table)
{
    constexpr double kCell = 10, kLeft = 46, kTop = 8, kBottom = 46;
    constexpr double kWidth = kLeft + 17 * kCell + 10, kHeight = kTop + 17 * kCell + kBottom;
    out += "<div class=\"joint\"><h4>";
    append_gene_label(out, table._first._id, table._first._name, 24);
    out += " \xC3\x97 ";
    append_gene_label(out, table._second._id, table._second._name, 24);
    out += "</h4><p class=\"joint-facts\">score ";
    append_integer(out, table._score);
    out += "%, MI ";
    append_fixed(out, table._mi_bits, 3);
    out += " bits</p>\n";
    const ChartFrame frame{kWidth, kHeight, kLeft, 10, kTop, kBottom};
    std::string label = "Joint bin table of ";
    label += table._first._id;
    label += " and ";
    label += table._second._id;
    open_chart(out, frame, label);
    out += "<rect class=\"plot\" x=\"";
    append_coordinate(out, kLeft);
    out += "\" y=\"";
    append_coordinate(out, kTop);
    out += "\" width=\"170\" height=\"170\"/>\n<g class=\"cells\">";
    const uint32_t most = *std::max_element(table._counts.begin(), table._counts.end());
    std::string tip, fill;
    for (int r = 0; r < 17; ++r) {
        for (int c = 0; c < 17; ++c) {
            const uint32_t count = table._counts[17 * r + c];
            if (count == 0) continue;
            tip.clear();
            append_gene_label(tip, table._first._id, table._first._name, 24);
            tip += " bin ";
            append_label(tip, table._first_bins[r], 8);
            tip += ", ";
            append_gene_label(tip, table._second._id, table._second._name, 24);
            tip += " bin ";
            append_label(tip, table._second_bins[c], 8);
            tip += ": ";
            append_count(tip, count);
            tip += count == 1 ? " sample" : " samples";
            fill.clear();
            append_sequential_colour(fill, colour_position(count, most));
            append_rect_mark(out, "", kLeft + c * kCell, kTop + (16 - r) * kCell, kCell, kCell, fill, tip);
        }
    }
    out += "</g>\n<g class=\"axes\">";
    for (int b = 0; b < 17; b += 4) {
        out += "<text class=\"tick\" x=\"";
        append_coordinate(out, kLeft + (b + 0.5) * kCell);
        out += "\" y=\"";
        append_coordinate(out, kTop + 17 * kCell + 13);
        out += "\" text-anchor=\"middle\">";
        append_label(out, table._second_bins[b], 4);
        out += "</text><text class=\"tick\" x=\"";
        append_coordinate(out, kLeft - 4);
        out += "\" y=\"";
        append_coordinate(out, kTop + (16 - b + 0.5) * kCell + 4);
        out += "\" text-anchor=\"end\">";
        append_label(out, table._first_bins[b], 4);
        out += "</text>";
    }
    out += "<text class=\"axis-title\" x=\"";
    append_coordinate(out, kLeft + 8.5 * kCell);
    out += "\" y=\"";
    append_coordinate(out, kHeight - 8);
    out += "\" text-anchor=\"middle\">bin of ";
    append_gene_label(out, table._second._id, table._second._name, 18);
    out += "</text><text class=\"axis-title\" transform=\"rotate(-90)\" x=\"";
    append_coordinate(out, -(kTop + 8.5 * kCell));
    out += "\" y=\"12\" text-anchor=\"middle\">bin of ";
    append_gene_label(out, table._first._id, table._first._name, 18);
    out += "</text></g>\n";
    close_chart(out);
    out += "</div>\n";
}

}  // namespace

void append_joint_section(std::string& out, const RunReport& report)
{
    out += "<section id=\"joint\"><h2>The strongest links</h2>\n";
    open_figure(out, "fig-joint", "Joint bin tables of the five strongest links", true);
    if (report._joint_tables.empty()) {
        out += "<p class=\"no-data\">No link to show.</p>\n";
    } else {
        out += "<div class=\"joint-row\">\n";
        const size_t shown = std::min<size_t>(report._joint_tables.size(), kReportJointTables);
        for (size_t t = 0; t < shown; ++t) append_joint_table(out, report._joint_tables[t]);
        out += "</div>\n";
    }
    close_figure(out, "For each of the strongest links, how many samples fall into each pair of bins (rows: the "
                      "first gene\xE2\x80\x99s bin, bottom to top; columns: the second\xE2\x80\x99s). Colour: samples, "
                      "from 1 (dark purple) to the table\xE2\x80\x99s most (yellow) on a log scale; blank: none. "
                      "A link carried by a handful of samples off the main bins deserves doubt.");
    out += "</section>\n";
}
