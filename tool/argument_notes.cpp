#include "argument_notes.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kTakeEquals[] = "long options take their value after '=', as in ";

std::string lowercased(const std::string& text)
{
    std::string lower = text;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower;
}

// The row whose long name, without its "=", is `name`; -1 for none.
int32_t row_missing_its_equals(const OptionSpec* table, const std::string& name)
{
    for (int32_t index = 0; table[index]._short != nullptr; ++index) {
        const OptionSpec& row = table[index];
        const size_t length = std::strlen(row._long);
        if (row._hasval && length == name.size() + 1 && name.compare(0, name.size(), row._long, length - 1) == 0)
            return index;
    }
    return -1;
}

// The row of the short value option that the walk meets as the last
// argument, -1 when it meets none.
int32_t option_given_last(const std::vector<std::string>& given, const OptionSpec* table)
{
    int32_t last = -1;
    for (size_t i = 0; i < given.size(); ++i) {
        if (given[i].empty() || given[i][0] != '-') continue;
        bool by_short = false;
        const int32_t index = find_option_row(table, lowercased(given[i]).c_str(), by_short);
        if (index < 0 || !by_short || !table[index]._hasval) continue;
        if (i + 1 == given.size()) last = index;
        ++i;  // its value
    }
    return last;
}

std::string number_text(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::vector<std::string> argument_notes(const std::vector<std::string>& given, const OptionSpec* table)
{
    std::vector<std::string> notes;
    for (size_t i = 0; i < given.size(); ++i) {
        const std::string& arg = given[i];
        if (arg.empty() || arg[0] != '-') continue;
        const std::string lower = lowercased(arg);
        bool by_short = false;
        const int32_t index = find_option_row(table, lower.c_str(), by_short);
        if (index >= 0) {
            if (by_short && table[index]._hasval) ++i;  // its value, whatever it is
            continue;
        }
        if (row_missing_its_equals(table, lower) < 0) {
            notes.push_back("ignoring unknown option " + arg);
        } else if (i + 1 < given.size() && (given[i + 1].empty() || given[i + 1][0] != '-')) {
            const std::string& value = given[i + 1];
            notes.push_back("ignoring " + arg + " " + value + ": " + kTakeEquals + lower + "=" + value);
        } else {
            notes.push_back("ignoring " + arg + ": " + kTakeEquals + lower + "=VALUE");
        }
    }
    return notes;
}

std::string missing_value_note(const std::vector<std::string>& given, const OptionSpec* table,
                               const RunSettings* settings)
{
    const int32_t row = option_given_last(given, table);
    if (row < 0 || (settings == nullptr && row != kInfile)) return "";
    const std::string start = std::string(table[row]._short) + " is the last argument and has no value; ";
    if (settings == nullptr) return start + "no input file is named";
    switch (row) {
    case kThreads: return start + "threads stay " + std::to_string(settings->_threads);
    case kPower: return start + "power stays " + std::to_string(settings->_power);
    case kThreshold: return start + "the threshold stays " + number_text("%g", settings->_threshold);
    case kInfile: return start + "the input stays " + settings->_infile;
    case kOutfile: return start + "the pair list goes to " + settings->_outfile;
    case kOutffile: return start + "the filtered table goes to " + settings->_outffile;
    case kEdges: return start + "no edge table is written";
    case kReport: return start + "no report is written";
    case kGraphml: return start + "no GraphML file is written";
    case kNodes: return start + "no node table is written";
    case kDpi: return start + "the DPI filter stays off";
    default: return "";
    }
}
