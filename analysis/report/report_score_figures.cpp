#include <algorithm>
#include <cmath>
#include <numeric>

#include "network/export_text.h"
#include "report_colours.h"
#include "report_figure_parts.h"
#include "report_sections.h"
#include "report_text.h"
#include "svg_chart.h"

namespace {

constexpr ChartFrame kFrame{580, 340, 66, 18, 34, 46};

bool threshold_drawn(const ReportRunFacts& run)
{
    return std::isnan(run._fdr_level) && std::isfinite(run._threshold) && run._threshold >= 0 && run._threshold <= 1;
}

std::string threshold_label(const ReportRunFacts& run)
{
    std::string label = "threshold ";
    append_shortest(label, run._threshold);
    return label;
}

// Appends a path through the points (x, y) that are drawn (y > 0), broken
// where a point is not; `step` draws each as a flat step of one unit.
void append_value_path(std::string& out, const char* type, const ChartScale& x, const ChartScale& y,
                       const double* values, size_t count, double x_unit, bool step)
{
    std::string d;
    bool open = false;
    for (size_t i = 0; i < count; ++i) {
        const double v = values[i];
        if (!(v > 0)) {
            open = false;
            continue;
        }
        const double py = y.at(std::clamp(v, y._lo, y._hi));
        const double px = step ? x.at(double(i) * x_unit - x_unit / 2) : x.at(double(i) * x_unit);
        d += open ? " L" : " M";
        append_coordinate(d, px);
        d += ' ';
        append_coordinate(d, py);
        if (step) {
            d += " H";
            append_coordinate(d, x.at(double(i) * x_unit + x_unit / 2));
        }
        open = true;
    }
    if (d.empty()) return;
    out += "<path class=\"";
    out += type;
    out += "\" d=\"";
    out += d.substr(1);
    out += "\"/>\n";
}

void append_score_distribution(std::string& out, const RunReport& report)
{
    const ReportRunFacts& run = report._run;
    const uint64_t pairs = std::accumulate(report._score_counts.begin(), report._score_counts.end(), uint64_t{0});
    const bool with_null = report._null_expected.size() == 101;
    double top = 1, lowest_null = 0.5;
    for (const uint64_t c : report._score_counts) top = std::max(top, double(c));
    if (with_null)
        for (const double v : report._null_expected) {
            if (std::isfinite(v)) top = std::max(top, v);
            if (v > 0) lowest_null = std::min(lowest_null, v);
        }
    const double hi = top * 2;
    const double lo = std::max(std::min(0.5, std::pow(10.0, std::floor(std::log10(lowest_null)))), hi * 1e-12);
    open_figure(out, "fig-scores", "Scores of all scored pairs");
    open_chart(out, kFrame, "Histogram of the scores of all scored pairs, with log counts");
    const ChartScale x = linear_scale(-0.5, 100.5, kFrame.plot_left(), kFrame.plot_right());
    const ChartScale y = log_scale(lo, hi, kFrame.plot_bottom(), kFrame.plot_top());
    draw_axes(out, kFrame, x, y, "score (% of the first gene\xE2\x80\x99s entropy)", "pairs (log scale)", 10, 6);
    if (pairs == 0) {
        draw_no_data(out, kFrame, "no pair was scored");
    } else {
        if (threshold_drawn(run)) {
            const double from = x.at(run._threshold * 100);
            out += "<rect class=\"linked-zone\" x=\"";
            append_coordinate(out, from);
            out += "\" y=\"";
            append_coordinate(out, kFrame.plot_top());
            out += "\" width=\"";
            append_coordinate(out, kFrame.plot_right() - from);
            out += "\" height=\"";
            append_coordinate(out, kFrame.plot_bottom() - kFrame.plot_top());
            out += "\"/>\n";
        }
        out += "<g class=\"marks\">";
        std::string tip;
        for (int s = 0; s <= 100; ++s) {
            const uint64_t count = report._score_counts[s];
            if (count == 0) continue;
            const double x0 = x.at(s - 0.42), py = y.at(double(count));
            tip.clear();
            tip += "score ";
            append_integer(tip, s);
            tip += "%: ";
            append_count(tip, count);
            tip += count == 1 ? " pair" : " pairs";
            if (with_null) {
                tip += "; the null expects ";
                append_fixed(tip, report._null_expected[s], 1);
            }
            append_rect_mark(out, "bar", x0, py, x.at(s + 0.42) - x0, kFrame.plot_bottom() - py, "", tip);
        }
        out += "</g>\n";
        if (with_null) append_value_path(out, "null", x, y, report._null_expected.data(), 101, 1.0, true);
        if (threshold_drawn(run))
            append_marker(out, x.at(run._threshold * 100), kFrame.plot_top(), kFrame.plot_bottom(),
                          threshold_label(run));
    }
    draw_legend_entry(out, kFrame.plot_left() + 4, 20, "box", kColourBlue, "", with_null ? "observed" : "scored pairs");
    if (with_null)
        draw_legend_entry(out, kFrame.plot_left() + 90, 20, "line", kColourOrange, "",
                          "expected under the null (shuffled genes)");
    close_chart(out);
    std::string caption = "How many of the ";
    append_count(caption, pairs);
    caption += " scored pairs got each score, on a log scale.";
    if (threshold_drawn(run)) caption += " Pairs in the shaded part, right of the threshold, are linked.";
    if (with_null) caption += " The orange steps show how many pairs each score would get if no genes moved together";
    if (with_null && report._null_shuffles > 0) {
        caption += ": the same pairs scored again in ";
        append_integer(caption, report._null_shuffles);
        caption += report._null_shuffles == 1 ? " copy" : " copies";
        caption += " of the table in which each gene\xE2\x80\x99s samples were shuffled on their own, with a fixed "
                   "seed, averaged (a Monte Carlo estimate: a count below 1 is a chance, not a pair)";
    }
    if (with_null) caption += ".";
    close_figure(out, caption);
}

void append_threshold_curves(std::string& out, const RunReport& report)
{
    const ReportRunFacts& run = report._run;
    double top = 1;
    bool any = false;
    std::array<double, 101> links{}, genes{};
    for (int t = 0; t <= 100; ++t) {
        links[t] = double(report._links_by_threshold[t]);
        genes[t] = double(report._genes_by_threshold[t]);
        top = std::max({top, links[t], genes[t]});
        any = any || links[t] > 0 || genes[t] > 0;
    }
    open_figure(out, "fig-threshold", "Links and linked genes against the threshold");
    open_chart(out, kFrame, "Links and linked genes for each threshold, log scale");
    const ChartScale x = linear_scale(0, 1, kFrame.plot_left(), kFrame.plot_right());
    const ChartScale y = log_scale(0.5, top * 2, kFrame.plot_bottom(), kFrame.plot_top());
    draw_axes(out, kFrame, x, y, "threshold (score as a share of the first gene\xE2\x80\x99s entropy)",
              "links or genes (log scale)", 10, 6);
    if (!any) {
        draw_no_data(out, kFrame, "no links at any threshold");
    } else {
        out += "<g class=\"bands\">";
        std::string tip;
        const double width = (kFrame.plot_right() - kFrame.plot_left()) / 101;
        for (int t = 0; t <= 100; ++t) {
            tip.clear();
            tip += "threshold ";
            append_fixed(tip, t / 100.0, 2);
            tip += ": ";
            append_count(tip, report._links_by_threshold[t]);
            tip += " links, ";
            append_count(tip, report._genes_by_threshold[t]);
            tip += " linked genes";
            append_rect_mark(out, "band", x.at(t / 100.0) - width / 2, kFrame.plot_top(), width,
                             kFrame.plot_bottom() - kFrame.plot_top(), "", tip);
        }
        out += "</g>\n";
        append_value_path(out, "curve links", x, y, links.data(), 101, 0.01, false);
        append_value_path(out, "curve genes", x, y, genes.data(), 101, 0.01, false);
        if (threshold_drawn(run))
            append_marker(out, x.at(run._threshold), kFrame.plot_top(), kFrame.plot_bottom(), threshold_label(run));
    }
    draw_legend_entry(out, kFrame.plot_left() + 4, 20, "line", kColourBlue, "", "links");
    draw_legend_entry(out, kFrame.plot_left() + 80, 20, "line", kColourGreen, "6 3", "linked genes");
    close_chart(out);
    close_figure(out, "How many links, and how many genes with at least one link, each threshold would give, "
                      "on a log scale. A steep fall shows where the scores stop separating the pairs.");
}

void append_q_curve(std::string& out, const RunReport& report)
{
    const ReportRunFacts& run = report._run;
    double lowest_q = 1, top = 1;
    for (const ReportQPoint& point : report._links_by_q) {
        if (point._q > 0 && point._q < lowest_q) lowest_q = point._q;
        top = std::max(top, double(point._links));
    }
    const double lo = std::max(1e-300, std::pow(10.0, std::floor(std::log10(lowest_q))));
    open_figure(out, "fig-q", "Links against the q-value cut");
    open_chart(out, kFrame, "Links for each q-value cut, log scales");
    const ChartScale x = log_scale(lo, 1, kFrame.plot_left(), kFrame.plot_right());
    const ChartScale y = log_scale(0.5, top * 2, kFrame.plot_bottom(), kFrame.plot_top());
    draw_axes(out, kFrame, x, y, "q-value cut (false discovery rate, log scale)", "links (log scale)", 8, 6);
    std::string d;
    double last_x = -1e9;
    size_t drawn = 0;
    for (size_t i = 0; i < report._links_by_q.size(); ++i) {
        const ReportQPoint& point = report._links_by_q[i];
        if (!(point._q > 0) || point._links == 0) continue;
        const double px = x.at(std::min(point._q, 1.0));
        // One point per pixel or so keeps the path small whatever the list.
        if (px - last_x < 1.5 && i + 1 < report._links_by_q.size()) continue;
        d += drawn == 0 ? "M" : " L";
        append_coordinate(d, px);
        d += ' ';
        append_coordinate(d, y.at(double(point._links)));
        last_x = px;
        ++drawn;
    }
    if (drawn == 0) {
        draw_no_data(out, kFrame, "no pair has a q value");
    } else {
        out += "<path class=\"curve links\" d=\"" + d + "\"/>\n";
    }
    if (std::isfinite(run._fdr_level) && run._fdr_level > 0) {
        std::string label = "FDR level ";
        append_shortest(label, run._fdr_level);
        append_marker(out, x.at(std::min(run._fdr_level, 1.0)), kFrame.plot_top(), kFrame.plot_bottom(), label);
    }
    close_chart(out);
    close_figure(out, "How many pairs have a q value at or below each cut: the links an FDR level would give.");
}

void append_numbers(std::string& out, const RunReport& report)
{
    const bool with_null = report._null_expected.size() == 101;
    out += "<details class=\"numbers\"><summary>The numbers behind these figures</summary>\n<table><thead><tr>"
           "<th>score (%)</th><th>pairs</th>";
    if (with_null) out += "<th>null expects</th>";
    out += "<th>links at threshold score/100</th><th>linked genes</th></tr></thead><tbody>\n";
    for (int s = 0; s <= 100; ++s) {
        out += "<tr><td>";
        append_integer(out, s);
        out += "</td><td>";
        append_count(out, report._score_counts[s]);
        if (with_null) {
            out += "</td><td>";
            append_fixed(out, report._null_expected[s], 2);
        }
        out += "</td><td>";
        append_count(out, report._links_by_threshold[s]);
        out += "</td><td>";
        append_count(out, report._genes_by_threshold[s]);
        out += "</td></tr>\n";
    }
    out += "</tbody></table></details>\n";
}

}  // namespace

void append_score_section(std::string& out, const RunReport& report)
{
    out += "<section id=\"scores\"><h2>Scores and degrees</h2>\n<div class=\"grid\">\n";
    append_score_distribution(out, report);
    append_threshold_curves(out, report);
    const bool with_q = !std::isnan(report._run._fdr_level) || !report._links_by_q.empty();
    if (with_q) append_q_curve(out, report);
    append_density_figure(out, report);
    append_degree_figures(out, report, !with_q);
    out += "</div>\n";
    append_numbers(out, report);
    out += "</section>\n";
}
