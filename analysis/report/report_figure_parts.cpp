#include "report_figure_parts.h"

#include "report_text.h"

void open_figure(std::string& out, const char* id, std::string_view title, bool wide)
{
    out += "<figure id=\"";
    out += id;
    out += wide ? "\" class=\"figure wide\"><h3>" : "\" class=\"figure\"><h3>";
    append_html(out, title);
    out += "</h3>\n";
}

void close_figure(std::string& out, std::string_view caption_html)
{
    out += "<figcaption>";
    out += caption_html;
    out += "</figcaption></figure>\n";
}

void append_rect_mark(std::string& out, const char* type, double x, double y, double width, double height,
                      std::string_view fill, std::string_view tip)
{
    if (*type != '\0') {
        out += "<rect class=\"";
        out += type;
        out += "\" x=\"";
    } else {
        out += "<rect x=\"";
    }
    append_coordinate(out, x);
    out += "\" y=\"";
    append_coordinate(out, y);
    out += "\" width=\"";
    append_coordinate(out, width);
    out += "\" height=\"";
    append_coordinate(out, height);
    if (!fill.empty()) {
        out += "\" fill=\"";
        out += fill;
    }
    out += "\"><title>";
    out += tip;
    out += "</title></rect>";
}

void append_marker(std::string& out, double x, double top, double bottom, std::string_view label)
{
    out += "<line class=\"marker\" x1=\"";
    append_coordinate(out, x);
    out += "\" y1=\"";
    append_coordinate(out, top);
    out += "\" x2=\"";
    append_coordinate(out, x);
    out += "\" y2=\"";
    append_coordinate(out, bottom);
    out += "\"/><text class=\"marker-text\" x=\"";
    append_coordinate(out, x - 4);
    out += "\" y=\"";
    append_coordinate(out, top + 12);
    out += "\" text-anchor=\"end\">";
    append_html(out, label);
    out += "</text>\n";
}
