#include "report_text.h"

#include <cmath>

#include "network/export_text.h"

void append_html(std::string& out, std::string_view text)
{
    append_xml_text(out, text);
}

void append_label(std::string& out, std::string_view text, size_t characters)
{
    bool cut = false;
    append_xml_text(out, shorten_utf8(text, characters, cut));
    if (cut) out += "\xE2\x80\xA6";
}

void append_count(std::string& out, uint64_t count)
{
    const std::string digits = std::to_string(count);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
}

void append_percent(std::string& out, double share)
{
    if (std::isnan(share)) {
        out += "not measured";
        return;
    }
    append_fixed(out, share * 100, 1);
    out += '%';
}

void append_megabytes(std::string& out, uint64_t bytes)
{
    append_fixed(out, double(bytes) / 1e6, 1);
    out += " MB";
}

void append_coordinate(std::string& out, double value)
{
    append_fixed(out, value, 1);
}

void append_gene_label(std::string& out, std::string_view id, std::string_view name, size_t characters)
{
    append_label(out, name.empty() ? id : name, characters);
}
