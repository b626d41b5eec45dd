// Reports of a load: why it failed and which value fields were not numbers.
#include <cstdio>
#include <cstring>

#include "p_libdata.h"
#include "table_input.h"
#include "table_load.h"

namespace {

// Keeps text in `kept`, control bytes escaped, cut with "..." when it does not
// fit, never inside an escape or a UTF-8 sequence.
void keep_text(char (&kept)[sizeof ReadReport::_odd_text], const char* text, size_t length)
{
    constexpr size_t kRoom = sizeof kept - 1;
    size_t piece_start[kRoom + 1];
    size_t piece_source[kRoom + 1];
    size_t pieces = 0;
    size_t used = 0;
    size_t dropped = length;  // the first byte of text not kept
    for (size_t k = 0; k < length; ++k) {
        const unsigned char ch = static_cast<unsigned char>(text[k]);
        char piece[8];
        if (ch == 0) {
            std::strcpy(piece, "\\0");
        } else if (ch < 0x20 || ch == 0x7f) {
            std::snprintf(piece, sizeof piece, "\\x%02x", ch);
        } else {
            piece[0] = static_cast<char>(ch);
            piece[1] = '\0';
        }
        const size_t size = std::strlen(piece);
        if (used + size > kRoom) {
            dropped = k;
            break;
        }
        piece_start[pieces] = used;
        piece_source[pieces++] = k;
        std::memcpy(kept + used, piece, size);
        used += size;
    }
    if (dropped < length) {
        const auto continues_sequence = [&](size_t k) { return (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80; };
        while (pieces > 0 && (used + 3 > kRoom || continues_sequence(dropped))) {
            --pieces;
            used = piece_start[pieces];
            dropped = piece_source[pieces];
        }
        std::memcpy(kept + used, "...", 3);
        used += 3;
    }
    kept[used] = '\0';
}

void count_odd(ReadReport& report, uint64_t line, uint32_t column, const char* text, size_t length, float value,
               int32_t nul)
{
    if (report._odd_fields++ > 0) return;
    report._odd_line = line;
    report._odd_column = column;
    report._odd_value = value;
    report._odd_nul = nul;
    keep_text(report._odd_text, text, length);
}

}  // namespace

void note_odd_value(ReadReport& report, uint64_t line, uint32_t column, const char* text, size_t length,
                    float value)
{
    count_odd(report, line, column, text, length, value, 0);
}

void note_nul_byte(ReadReport& report, uint64_t line, uint32_t column, const char* text, size_t length)
{
    count_odd(report, line, column, text, length, 0.0f, 1);
}

void note_ragged_line(ReadReport& report, uint64_t line, uint32_t fields, bool shifted)
{
    if (report._ragged_lines++ > 0) return;
    report._ragged_line = line;
    report._ragged_fields = fields;
    report._ragged_shifted = shifted ? 1 : 0;
}

void merge_odd_notes(ReadReport& report, const ReadReport& other)
{
    if (other._odd_fields == 0) return;
    const uint64_t count = report._odd_fields + other._odd_fields;
    if (report._odd_fields == 0 || other._odd_line < report._odd_line) {
        report._odd_line = other._odd_line;
        report._odd_column = other._odd_column;
        report._odd_value = other._odd_value;
        report._odd_nul = other._odd_nul;
        std::memcpy(report._odd_text, other._odd_text, sizeof report._odd_text);
    }
    report._odd_fields = count;
}

void merge_batch_notes(ReadReport& report, const ReadReport& later)
{
    merge_odd_notes(report, later);
    if (later._ragged_lines == 0) return;
    if (report._ragged_lines == 0) {
        report._ragged_line = later._ragged_line;
        report._ragged_fields = later._ragged_fields;
        report._ragged_shifted = later._ragged_shifted;
    }
    report._ragged_lines += later._ragged_lines;
}

std::string read_failure_text(const ReadReport& report, const char* path)
{
    const std::string name = path;
    switch (report._failure) {
    case kReadCannotOpen: return "cannot open " + name + ": " + std::strerror(report._error);
    case kReadIsDirectory: return name + " is a directory";
    case kReadFailed: return "cannot read " + name + ": " + std::strerror(report._error);
    case kReadCorrupt: return name + ": compressed data are truncated or corrupt; nothing was loaded";
    case kReadNoDataLines: return "no data lines";
    case kReadNoHeader: return "no header line (a line holding ID and Name and at least three tab-separated fields)";
    case kReadChanged: return name + " changed while it was read; nothing was loaded";
    case kReadCompressed: {
        const char* format = compressed_format_name(report._error);
        return name + " is compressed with " + (format != nullptr ? format : "a format that is not gzip") +
               ": decompress it first (only gzip-compressed tables are read as they are)";
    }
    default: return "";
    }
}

std::string odd_values_text(const ReadReport& report)
{
    if (report._odd_fields == 0) return "";
    char what[64];
    if (report._odd_nul != 0)
        std::snprintf(what, sizeof what, "cut at a NUL byte");
    else
        std::snprintf(what, sizeof what, "read as %g", static_cast<double>(report._odd_value));
    char text[256];
    const unsigned long long count = report._odd_fields;
    std::snprintf(text, sizeof text, "%llu %s; %s line %llu, field %u, '%s' %s", count,
                  count == 1 ? "value field was not a plain number" : "value fields were not plain numbers",
                  count == 1 ? "at" : "the first at", static_cast<unsigned long long>(report._odd_line),
                  report._odd_column, report._odd_text, what);
    return text;
}

std::string ragged_lines_text(const ReadReport& report)
{
    if (report._ragged_lines == 0) return "";
    const unsigned long long count = report._ragged_lines;
    const unsigned long long line = report._ragged_line;
    const unsigned fields = report._ragged_fields;
    char text[320];
    int length;
    if (count == 1)
        length = std::snprintf(text, sizeof text, "1 data line does not have the header's %u fields: line %llu has %u",
                               report._header_fields, line, fields);
    else
        length = std::snprintf(text, sizeof text,
                               "%llu data lines do not have the header's %u fields; the first, line %llu, has %u",
                               count, report._header_fields, line, fields);
    std::string summary(text, static_cast<size_t>(length));
    if (report._ragged_shifted != 0)
        summary += ", its empty first field having been trimmed away: its values stand one field to the left";
    else if (fields < report._header_fields)
        summary += " (the values it lacks are missing)";
    else
        summary += " (the fields beyond the header's are ignored)";
    return summary;
}

std::string header_cut_text(const ReadReport& report)
{
    if (report._header_nul_column == 0) return "";
    const uint32_t columns = report._header_fields >= 2 ? report._header_fields - 2 : 0;
    char text[256];
    std::snprintf(text, sizeof text,
                  "a NUL byte in field %u of the header line (line %llu) cut the header there: %u sample column%s "
                  "read; remove the NUL bytes from the file",
                  report._header_nul_column, static_cast<unsigned long long>(report._header_line), columns,
                  columns == 1 ? " was" : "s were");
    return text;
}

std::vector<std::string> read_notes(const ReadReport& report)
{
    std::vector<std::string> notes;
    for (const std::string& text : {header_cut_text(report), odd_values_text(report), ragged_lines_text(report)})
        if (!text.empty()) notes.push_back(text);
    return notes;
}
