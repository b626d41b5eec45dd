#include "export_text.h"

#include <charconv>
#include <cmath>

void ExportOutput::write_out()
{
    if (ok_ && !text_.empty() && std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size()) ok_ = false;
    text_.clear();
}

bool ExportOutput::finish()
{
    write_out();
    if (std::fflush(out_) != 0 || std::ferror(out_) != 0) ok_ = false;
    return ok_;
}

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 with `skip` set
// to the bytes of its maximal ill-formed subpart (at least 1).
size_t utf8_sequence(std::string_view text, size_t at, size_t& skip)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    skip = 1;
    if (length == 0) return 0;
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) return 0;
        const unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
        skip = i + 1;
    }
    return length;
}

// Characters XML 1.0 allows but that are replaced all the same: C1 controls
// and the noncharacters U+FFFE and U+FFFF.
bool replaced_sequence(std::string_view text, size_t at, size_t length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (length == 2) return byte(0) == 0xC2 && byte(1) <= 0x9F;
    if (length == 3) return byte(0) == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE;
    return false;
}

void append_special(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "NaN";
    } else {
        out += value < 0 ? "-Infinity" : "Infinity";
    }
}

}  // namespace

void append_xml_text(std::string& out, std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            size_t skip = 1;
            const size_t length = utf8_sequence(text, at, skip);
            if (length == 0 || replaced_sequence(text, at, length)) {
                out += kReplacementCharacter;
                at += length == 0 ? skip : length;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += kReplacementCharacter;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++at;
    }
}

std::string_view shorten_utf8(std::string_view text, size_t characters, bool& cut)
{
    cut = false;
    size_t at = 0, count = 0;
    while (at < text.size()) {
        if (count == characters) {
            cut = true;
            return text.substr(0, at);
        }
        size_t skip = 1;
        const size_t length = static_cast<unsigned char>(text[at]) < 0x80 ? 1 : utf8_sequence(text, at, skip);
        at += length == 0 ? skip : length;
        ++count;
    }
    return text;
}

void append_shortest(std::string& out, double value)
{
    if (!std::isfinite(value)) return append_special(out, value);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_fixed(std::string& out, double value, int decimals)
{
    if (!std::isfinite(value)) return append_special(out, value);
    char buffer[352];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string_view digits(buffer, static_cast<size_t>(result.ptr - buffer));
    if (digits.front() == '-' && digits.find_first_not_of("-0.") == std::string_view::npos)
        digits.remove_prefix(1);
    out.append(digits);
}

void append_integer(std::string& out, long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}
