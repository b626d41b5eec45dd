// How the report writes text and numbers into its HTML and SVG.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends text escaped for HTML (append_xml_text).
void append_html(std::string& out, std::string_view text);

// Appends text escaped for HTML, cut to `characters` UTF-8 characters with
// an ellipsis (U+2026) when longer (labels and names that could be any length).
void append_label(std::string& out, std::string_view text, size_t characters);

// Appends a count with thousands separators: 12,625.
void append_count(std::string& out, uint64_t count);

// Appends a share (0 to 1) as a percentage with one decimal ("12.5%"), or
// "not measured" for NaN.
void append_percent(std::string& out, double share);

// Appends a number of bytes as MB with one decimal (1 MB = 10^6 bytes).
void append_megabytes(std::string& out, uint64_t bytes);

// Appends an SVG coordinate: one decimal, no "-0".
void append_coordinate(std::string& out, double value);

// Appends a gene's label: its name, or its ID when the name is empty.
void append_gene_label(std::string& out, std::string_view id, std::string_view name, size_t characters);
