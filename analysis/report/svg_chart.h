// The parts every chart of the report shares: scales, the frame with its
// axes, ticks and titles, and a legend.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Maps data values onto pixels, linearly or by their base-10 logarithm.
struct ChartScale {
    double _lo;
    double _hi;
    double _from;
    double _to;
    bool _log;

    // The pixel of `value`; on a log scale values at or below 0 map to _lo's.
    double at(double value) const;
    // Tick values: multiples of 1, 2 or 5 x 10^k on a linear scale, powers
    // of ten on a log scale (every second or third when there are many),
    // at most about `most` of them.
    std::vector<double> ticks(int most) const;
};

ChartScale linear_scale(double lo, double hi, double from, double to);
// A log scale; lo and hi must be positive.
ChartScale log_scale(double lo, double hi, double from, double to);

// An SVG of _width x _height pixels whose plot area lies inside the margins.
struct ChartFrame {
    double _width;
    double _height;
    double _left;
    double _right;
    double _top;
    double _bottom;

    double plot_left() const { return _left; }
    double plot_right() const { return _width - _right; }
    double plot_top() const { return _top; }
    double plot_bottom() const { return _height - _bottom; }
};

// Opens the chart's <svg>, labelled for screen readers with `label`.
void open_chart(std::string& out, const ChartFrame& frame, std::string_view label);
// Closes it.
void close_chart(std::string& out);

// Draws the plot area's background, grid lines, both axes with their ticks
// and tick labels, and the axis titles (which carry the units).
void draw_axes(std::string& out, const ChartFrame& frame, const ChartScale& x, const ChartScale& y,
               std::string_view x_title, std::string_view y_title, int x_ticks = 8, int y_ticks = 6);

// Appends a tick label. Log scales: 1, 10, 100, 1k, 10M, 0.01, 10^-4 (in superscripts); linear
// ones: the decimals that `step` (the distance between ticks) needs.
void append_tick_label(std::string& out, double value, bool log, double step);

// Writes a message in the middle of the plot area where there is nothing to draw.
void draw_no_data(std::string& out, const ChartFrame& frame, std::string_view message);

// One legend entry at (x, y): a short line ("line", dashed with `dash`) or a
// square ("box") in `colour`, then the text.
void draw_legend_entry(std::string& out, double x, double y, std::string_view kind, const char* colour,
                       std::string_view dash, std::string_view text);
