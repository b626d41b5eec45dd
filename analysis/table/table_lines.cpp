#include "table_lines.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

inline bool is_blank(char ch) { return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' '; }

}  // namespace

Line trimmed(char* raw, size_t length, bool may_hold_nul)
{
    char* nul = may_hold_nul ? static_cast<char*>(std::memchr(raw, '\0', length)) : nullptr;
    char* begin = raw;
    char* end = nul != nullptr ? nul : raw + length;
    while (begin < end && is_blank(*begin)) ++begin;
    while (end > begin && is_blank(end[-1])) --end;
    return Line{raw, length, nul, begin, end};
}

LineKind classify(const Line& line, bool header_found)
{
    if (line.begin == line.end) return LineKind::Blank;
    if (header_found) return LineKind::Data;
    const std::string_view text(line.begin, static_cast<size_t>(line.end - line.begin));
    if (text.find("ID") == std::string_view::npos || text.find("Name") == std::string_view::npos) return LineKind::Data;
    return std::count(text.begin(), text.end(), '\t') < 2 ? LineKind::Skipped : LineKind::Header;
}

uint32_t nul_column(const Line& line)
{
    return 1 + static_cast<uint32_t>(std::count(line.begin, std::max(line.begin, line.nul), '\t'));
}
