#include "svg_chart.h"

#include <cmath>

#include "network/export_text.h"
#include "report_text.h"

double ChartScale::at(double value) const
{
    double t;
    if (_log) {
        const double v = value > 0 ? value : _lo;
        t = (std::log10(v) - std::log10(_lo)) / (std::log10(_hi) - std::log10(_lo));
    } else {
        t = (value - _lo) / (_hi - _lo);
    }
    if (!std::isfinite(t)) t = 0;
    return _from + t * (_to - _from);
}

std::vector<double> ChartScale::ticks(int most) const
{
    std::vector<double> values;
    if (most < 1) most = 1;
    if (_log) {
        const int e0 = static_cast<int>(std::ceil(std::log10(_lo) - 1e-9));
        const int e1 = static_cast<int>(std::floor(std::log10(_hi) + 1e-9));
        const int count = e1 - e0 + 1;
        if (count < 2) {
            for (int e = e0 - 1; e <= e1; ++e)
                for (const double m : {1.0, 2.0, 5.0}) {
                    const double v = m * std::pow(10.0, e);
                    if (v >= _lo * (1 - 1e-9) && v <= _hi * (1 + 1e-9)) values.push_back(v);
                }
            return values;
        }
        const int stride = (count + most - 1) / most;
        for (int e = e0; e <= e1; ++e)
            if ((e - e0) % stride == 0) values.push_back(std::pow(10.0, e));
        return values;
    }
    const double range = _hi - _lo;
    if (!(range > 0)) return {_lo};
    const double raw = range / most;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    const double step = (normal <= 1 ? 1 : normal <= 2 ? 2 : normal <= 5 ? 5 : 10) * magnitude;
    for (double k = std::ceil(_lo / step - 1e-9); k * step <= _hi + step * 1e-9; k += 1) values.push_back(k * step);
    return values;
}

ChartScale linear_scale(double lo, double hi, double from, double to)
{
    return ChartScale{lo, hi, from, to, false};
}

ChartScale log_scale(double lo, double hi, double from, double to)
{
    return ChartScale{lo, hi, from, to, true};
}

void open_chart(std::string& out, const ChartFrame& frame, std::string_view label)
{
    out += "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    append_coordinate(out, frame._width);
    out += ' ';
    append_coordinate(out, frame._height);
    out += "\" width=\"";
    append_coordinate(out, frame._width);
    out += "\" height=\"";
    append_coordinate(out, frame._height);
    out += "\" role=\"img\" aria-label=\"";
    append_html(out, label);
    out += "\">\n";
}

void close_chart(std::string& out)
{
    out += "</svg>\n";
}

namespace {

// Unicode superscripts for an exponent such as -4.
void append_superscript(std::string& out, int exponent)
{
    static constexpr const char* kDigits[] = {"\xE2\x81\xB0", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3", "\xE2\x81\xB4",
                                              "\xE2\x81\xB5", "\xE2\x81\xB6", "\xE2\x81\xB7", "\xE2\x81\xB8",
                                              "\xE2\x81\xB9"};
    if (exponent < 0) out += "\xE2\x81\xBB";
    for (const char c : std::to_string(std::abs(exponent))) out += kDigits[c - '0'];
}

void append_line(std::string& out, const char* type, double x1, double y1, double x2, double y2)
{
    out += "<line class=\"";
    out += type;
    out += "\" x1=\"";
    append_coordinate(out, x1);
    out += "\" y1=\"";
    append_coordinate(out, y1);
    out += "\" x2=\"";
    append_coordinate(out, x2);
    out += "\" y2=\"";
    append_coordinate(out, y2);
    out += "\"/>";
}

void append_text_at(std::string& out, const char* type, double x, double y, const char* anchor)
{
    out += "<text class=\"";
    out += type;
    out += "\" x=\"";
    append_coordinate(out, x);
    out += "\" y=\"";
    append_coordinate(out, y);
    out += "\" text-anchor=\"";
    out += anchor;
    out += "\">";
}

double tick_step(const std::vector<double>& ticks)
{
    return ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
}

}  // namespace

void append_tick_label(std::string& out, double value, bool log, double step)
{
    if (log) {
        if (value >= 1000) {
            static constexpr const char* kSuffix[] = {"k", "M", "G", "T", "P"};
            int power = 0;
            double scaled = value;
            while (scaled >= 1000 && power < 5) {
                scaled /= 1000;
                ++power;
            }
            append_shortest(out, std::round(scaled * 1000) / 1000);
            out += kSuffix[power - 1];
        } else if (value >= 0.001) {
            append_shortest(out, std::round(value * 1e6) / 1e6);
        } else {
            const int exponent = static_cast<int>(std::floor(std::log10(value) + 1e-9));
            const double mantissa = value / std::pow(10.0, exponent);
            if (std::fabs(mantissa - 1) > 1e-6) {
                append_shortest(out, std::round(mantissa * 1000) / 1000);
                out += "\xC3\x97";
            }
            out += "10";
            append_superscript(out, exponent);
        }
        return;
    }
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    if (decimals == 0 && value >= 0) {
        append_count(out, static_cast<uint64_t>(std::llround(value)));
    } else {
        append_fixed(out, value, decimals);
    }
}

void draw_axes(std::string& out, const ChartFrame& frame, const ChartScale& x, const ChartScale& y,
               std::string_view x_title, std::string_view y_title, int x_ticks, int y_ticks)
{
    const double left = frame.plot_left(), right = frame.plot_right();
    const double top = frame.plot_top(), bottom = frame.plot_bottom();
    out += "<rect class=\"plot\" x=\"";
    append_coordinate(out, left);
    out += "\" y=\"";
    append_coordinate(out, top);
    out += "\" width=\"";
    append_coordinate(out, right - left);
    out += "\" height=\"";
    append_coordinate(out, bottom - top);
    out += "\"/>\n<g class=\"axes\">";
    const std::vector<double> y_values = y.ticks(y_ticks), x_values = x.ticks(x_ticks);
    for (const double v : y_values) {
        const double py = y.at(v);
        append_line(out, "gridline", left, py, right, py);
        append_text_at(out, "tick", left - 6, py + 4, "end");
        append_tick_label(out, v, y._log, tick_step(y_values));
        out += "</text>";
    }
    for (const double v : x_values) {
        const double px = x.at(v);
        append_line(out, "gridline", px, top, px, bottom);
        append_text_at(out, "tick", px, bottom + 16, "middle");
        append_tick_label(out, v, x._log, tick_step(x_values));
        out += "</text>";
    }
    append_line(out, "axis", left, bottom, right, bottom);
    append_line(out, "axis", left, top, left, bottom);
    append_text_at(out, "axis-title", (left + right) / 2, frame._height - 6, "middle");
    append_html(out, x_title);
    out += "</text><text class=\"axis-title\" transform=\"rotate(-90)\" x=\"";
    append_coordinate(out, -(top + bottom) / 2);
    out += "\" y=\"14\" text-anchor=\"middle\">";
    append_html(out, y_title);
    out += "</text></g>\n";
}

void draw_no_data(std::string& out, const ChartFrame& frame, std::string_view message)
{
    append_text_at(out, "no-data", (frame.plot_left() + frame.plot_right()) / 2,
                   (frame.plot_top() + frame.plot_bottom()) / 2, "middle");
    append_html(out, message);
    out += "</text>\n";
}

void draw_legend_entry(std::string& out, double x, double y, std::string_view kind, const char* colour,
                       std::string_view dash, std::string_view text)
{
    out += "<g class=\"legend\">";
    if (kind == "box") {
        out += "<rect x=\"";
        append_coordinate(out, x);
        out += "\" y=\"";
        append_coordinate(out, y - 9);
        out += "\" width=\"12\" height=\"10\" fill=\"";
        out += colour;
        out += "\"/>";
    } else {
        out += "<line x1=\"";
        append_coordinate(out, x);
        out += "\" y1=\"";
        append_coordinate(out, y - 4);
        out += "\" x2=\"";
        append_coordinate(out, x + 18);
        out += "\" y2=\"";
        append_coordinate(out, y - 4);
        out += "\" stroke=\"";
        out += colour;
        out += "\" stroke-width=\"2\"";
        if (!dash.empty()) {
            out += " stroke-dasharray=\"";
            out += dash;
            out += '"';
        }
        out += "/>";
    }
    append_text_at(out, "legend-text", x + 24, y, "start");
    append_html(out, text);
    out += "</text></g>\n";
}
