// The lines of a Matrix Market coordinate file: the header line, the size
// line and the entry lines "row column value".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "table/decimal_value.h"

// Checks the first line: "%%MatrixMarket matrix coordinate integer|real
// general", keywords in any case, separated by spaces or tabs. "" when it is
// one, else why not.
std::string check_mtx_header(const char* line, size_t length);

struct MtxSize {
    uint64_t rows = 0;
    uint64_t columns = 0;
    uint64_t entries = 0;
};

// Reads the size line "rows columns entries"; false when it is not three
// whole numbers below 2^63.
bool read_mtx_size(const char* line, size_t length, MtxSize* size);

// True for a line of spaces, tabs and CRs only.
bool is_blank_line(const char* line, size_t length);

struct MtxEntry {
    uint64_t row;     // as written, 1-based; UINT64_MAX when too long for 64 bits
    uint64_t column;  // the same
    float value;      // as static_cast<float>(atof(text)) reads it
    const char* row_text;     // the row's digits in the line, while it is read
    const char* column_text;  // the column's
    bool beyond_range;        // a decimal number beyond the float range, read as infinity or 0
    const char* value_text;   // the value's text [value_text, value_end), while the line is read
    const char* value_end;
};

enum class EntryStatus {
    kEntry,      // a whole entry line
    kBlank,      // spaces, tabs and CRs only
    kNotEntry,   // not "row column value" of whole numbers and a value
    kNotNumber,  // the value is not a decimal number
};

inline bool is_mtx_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

// A whole number of digits starting at p: its value, capped at UINT64_MAX;
// p moves past it. False when p holds no digit.
inline bool read_index(const char*& p, uint64_t& value)
{
    const char* const start = p;
    uint64_t v = 0;
    for (unsigned digit; (digit = static_cast<unsigned char>(*p) - '0'), digit < 10; ++p)
        v = v > (UINT64_MAX - 9) / 10 ? UINT64_MAX : v * 10 + digit;
    value = v;
    return p != start;
}

// Whether [text, end) is [+-](d+[.d*]|.d+)[(e|E)[+-]d+]: a decimal number and
// nothing else (no infinity, NaN or hexadecimal).
inline bool is_decimal_number(const char* text, const char* end)
{
    const auto digits = [&](const char*& p) {
        const char* start = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        return p != start;
    };
    const char* p = text;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    bool any = digits(p);
    if (p < end && *p == '.') {
        ++p;
        any = digits(p) || any;
    }
    if (!any) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (!digits(p)) return false;
    }
    return p == end;
}

// Reads the entry line [line, line + length). The byte after the line and
// a few bytes after it must be readable, and the byte after the
// line writable. `value_start` and `value_end` receive the value's text.
inline EntryStatus read_mtx_entry(char* line, size_t length, MtxEntry& entry, char*& value_start,
                                  char*& value_end)
{
    char* const end = line + length;
    const char saved = *end;
    *end = '\0';  // stops the digit loops at the line's end
    const char* p = line;
    while (is_mtx_space(*p)) ++p;
    if (p == end) {
        *end = saved;
        return EntryStatus::kBlank;
    }
    entry.row_text = p;
    bool whole = read_index(p, entry.row) && is_mtx_space(*p);
    while (is_mtx_space(*p)) ++p;
    entry.column_text = p;
    whole = whole && read_index(p, entry.column) && is_mtx_space(*p);
    while (is_mtx_space(*p)) ++p;
    char* value = const_cast<char*>(p);
    while (p != end && !is_mtx_space(*p)) ++p;
    char* value_stop = const_cast<char*>(p);
    while (is_mtx_space(*p)) ++p;
    whole = whole && value_stop != value && p == end;
    value_start = value;
    value_end = value_stop;
    entry.value_text = value;
    entry.value_end = value_stop;
    if (!whole) {
        *end = saved;
        return EntryStatus::kNotEntry;
    }
    // Counts, the common value, are whole numbers: below 10^15 such a number
    // is exact as a double, so rounding it to a float is what atof and the
    // cast give.
    uint64_t whole_value;
    const char* digits_end = value;
    entry.beyond_range = false;
    if (read_index(digits_end, whole_value) && digits_end == value_stop && value_stop - value <= 15) {
        *end = saved;
        entry.value = static_cast<float>(static_cast<double>(whole_value));
        return EntryStatus::kEntry;
    }
    const char stop = *value_stop;
    *value_stop = '\0';
    const FieldValue read = read_value_field(value, value_stop);
    *value_stop = stop;
    *end = saved;
    entry.value = read.value;
    if (read.plain) return EntryStatus::kEntry;
    // A decimal number beyond the float range reads as the table reader reads it.
    entry.beyond_range = is_decimal_number(value, value_stop);
    return entry.beyond_range ? EntryStatus::kEntry : EntryStatus::kNotNumber;
}
