// The two-pass expression table reader and the line trims it applies.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "p_libdata.h"
#include "p_libutil.h"

namespace {

constexpr const char* kBlanks = "\t\n\r ";

enum class LineKind { Blank, Skipped, Header, Data };

// Reads one line (without its LF) of any length; false at end of file.
bool next_trimmed_line(std::ifstream& in, std::string& line)
{
    if (!std::getline(in, line)) return false;
    trim(line.data());
    line.resize(std::strlen(line.c_str()));
    return true;
}

uint32_t count_tabs(const std::string& line)
{
    uint32_t tabs = 0;
    for (char ch : line) tabs += ch == '\t';
    return tabs;
}

LineKind classify(const std::string& line, bool header_found)
{
    if (line.empty()) return LineKind::Blank;
    if (header_found) return LineKind::Data;
    if (line.find("ID") == std::string::npos || line.find("Name") == std::string::npos) return LineKind::Data;
    return count_tabs(line) < 2 ? LineKind::Skipped : LineKind::Header;
}

// Cuts the line at its tabs in place; the returned pointers are the fields.
std::vector<char*> split_fields(std::string& line)
{
    std::vector<char*> fields{line.data()};
    for (char& ch : line) {
        if (ch == '\t') {
            ch = '\0';
            fields.push_back(&ch + 1);
        }
    }
    return fields;
}

char* copy_text(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

char** column_names_of(std::string& header, uint32_t ncols)
{
    for (char& ch : header)
        if (ch == '/') ch = '_';
    const std::vector<char*> fields = split_fields(header);
    char** names = new char*[ncols];
    for (uint32_t k = 0; k < ncols; ++k) names[k] = copy_text(fields[k + 2]);
    return names;
}

void free_column_names(char** names, uint32_t ncols)
{
    if (names == nullptr) return;
    for (uint32_t k = 0; k < ncols; ++k) delete[] names[k];
    delete[] names;
}

bool is_missing(const char* field) { return field[0] == 'N' || field[0] == 'n'; }

// Fields that the line does not have read as missing; a line of one field gets
// an empty Name.
void fill_record(GeneRecord& record, std::string& line, uint32_t ncols, char** colnames)
{
    const std::vector<char*> fields = split_fields(line);
    record._id = copy_text(fields[0]);
    record._name = copy_text(fields.size() > 1 ? fields[1] : "");
    record._values = new float[ncols];
    record._ncols = ncols;
    record._mask = new uint8_t[ncols]();
    for (uint32_t j = 0; j < ncols; ++j) {
        const size_t field = j + 2;
        if (field >= fields.size() || is_missing(fields[field])) {
            record._values[j] = float_nan;
        } else {
            record._values[j] = static_cast<float>(std::atof(fields[field]));
            record._mask[j] = 1;
            ++record._npresent;
        }
    }
    record._colnames = colnames;
}

}  // namespace

char* trim_right(char* s)
{
    size_t length = std::strlen(s);
    while (length > 0 && std::strchr(kBlanks, s[length - 1]) != nullptr) --length;
    s[length] = '\0';
    return s;
}

char* trim_left(char* s)
{
    const size_t skip = std::strspn(s, kBlanks);
    if (skip > 0) std::memmove(s, s + skip, std::strlen(s + skip) + 1);
    return s;
}

char* trim(char* s) { return trim_left(trim_right(s)); }

int32_t read_table(const char* path, GeneTable* table)
{
    if (*table != nullptr) {
        delete[] *table;
        *table = nullptr;
    }

    uint32_t count = 0;
    uint32_t ncols = 0;
    char** colnames = nullptr;
    bool header_found = false;
    std::string line;
    {
        std::ifstream in(path);
        while (next_trimmed_line(in, line)) {
            switch (classify(line, header_found)) {
            case LineKind::Header:
                ncols = count_tabs(line) - 1;
                colnames = column_names_of(line, ncols);
                header_found = true;
                break;
            case LineKind::Data:
                ++count;
                break;
            default:
                break;
            }
        }
    }
    if (count == 0 || !header_found) {
        free_column_names(colnames, ncols);
        return count == 0 ? -98 : -97;
    }

    GeneTable records = new GeneRecord[count + 1]();
    *table = records;
    std::ifstream in(path);
    header_found = false;
    uint32_t filled = 0;
    while (filled < count && next_trimmed_line(in, line)) {
        switch (classify(line, header_found)) {
        case LineKind::Header:
            header_found = true;
            break;
        case LineKind::Data:
            fill_record(records[filled++], line, ncols, colnames);
            break;
        default:
            break;
        }
    }
    // Only the first record releases the column names; without one they would leak.
    if (filled == 0) free_column_names(colnames, ncols);
    return static_cast<int32_t>(count);
}
