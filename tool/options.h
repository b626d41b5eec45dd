// The command-line option table and its parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OptionSpec {
    const char* _short;   // e.g. "-h"; a null _short ends the table
    const char* _long;    // e.g. "--help"; ends in "=" when the option takes a value
    int32_t _hasval;      // 1 when the option takes a value
    char* _val;           // copy of the value last taken (owned), null until then
    int32_t _given;       // 1 once the option has been met
    const char* _descr;   // help text
};

// Rows of the table, in table order.
enum OptionRow {
    kHelp, kThreads, kPower, kThreshold, kInfile, kOutfile, kOutffile,
    kFdr, kEdges,                     // the significance list and its edge table
    kReport, kGraphml, kNodes, kDpi,  // the optional results and the DPI filter
    kOptionCount
};

// The process-wide table: its fixed rows, then a terminator row.
extern OptionSpec option_table[kOptionCount + 1];

// Walks all arguments (argument 0 included) once. Every argument that starts
// with "-" is lowercased in place and matched against the rows: short names
// exactly, long names exactly or, for value-taking rows, as a prefix. A short
// value option takes the next argument as it stands; the last value wins.
void parse_args(int32_t argc, char** argv, OptionSpec* table);
// The same, adding to `unknown` (when not null) every argument that starts
// with "-" and matches no row, as it was before lowercasing.
void parse_args(int32_t argc, char** argv, OptionSpec* table, std::vector<std::string>* unknown);

// The index of the row that a lowercased argument names, -1 for none;
// by_short tells whether it named the row's short name.
int32_t find_option_row(const OptionSpec* table, const char* arg, bool& by_short);

// Releases every value held by the table.
void free_option_values(OptionSpec* table);

// True when the row was given with a non-empty value.
bool has_value(const OptionSpec& row);
