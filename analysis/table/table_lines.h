// The lines of a table as the reader sees them: cut at the first NUL byte,
// trimmed, and told apart as blank, passed over, header or data.
#pragma once

#include <cstddef>
#include <cstdint>

struct Line {
    char* raw;  // the line as read, without its LF
    size_t raw_length;
    char* nul;    // its first NUL byte, or null
    char* begin;  // the trimmed text
    char* end;
};

// The line cut at its first NUL byte, with tab, LF, CR and space removed
// from both ends. A line known to hold no NUL byte is not searched for one.
Line trimmed(char* raw, size_t length, bool may_hold_nul = true);

// Whether the line, cut at its first NUL byte, holds anything but blanks.
inline bool holds_text(const char* raw, size_t length)
{
    for (size_t k = 0; k < length; ++k) {
        const char ch = raw[k];
        if (ch == '\0') return false;
        if (ch != '\t' && ch != '\n' && ch != '\r' && ch != ' ') return true;
    }
    return false;
}

enum class LineKind { Blank, Skipped, Header, Data };

// Before the header, a line holding "ID" and "Name" is the header with three
// fields or more, else passed over; every other line with text is data.
LineKind classify(const Line& line, bool header_found);

// The number (from 1) of the field that holds the line's first NUL byte.
uint32_t nul_column(const Line& line);
