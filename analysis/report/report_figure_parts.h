// Small pieces the report's figures share: the figure wrapper and marks.
#pragma once

#include <string>
#include <string_view>

// Opens <figure id="id" class="figure[ wide]"> with an <h3> title.
void open_figure(std::string& out, const char* id, std::string_view title, bool wide = false);
// Closes the figure with a caption (already HTML).
void close_figure(std::string& out, std::string_view caption_html);

// Appends <rect class="type" x y width height [fill]> (no class when `type`
// is empty) with a <title> of `tip` (already HTML) and closes it.
void append_rect_mark(std::string& out, const char* type, double x, double y, double width, double height,
                      std::string_view fill, std::string_view tip);

// Appends a vertical marker line from top to bottom at x with a label at the top.
void append_marker(std::string& out, double x, double top, double bottom, std::string_view label);
