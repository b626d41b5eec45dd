#include "options.h"

#include <cctype>
#include <cstring>

#include "text_copy.h"

OptionSpec option_table[kOptionCount + 1] = {
    {"-h", "--help", 0, nullptr, 0, "Show this help message"},
    {"-t", "--threads=", 1, nullptr, 0, "Number of worker threads (default 2)"},
    {"-p", "--power=", 1, nullptr, 0, "Not used"},
    {"-s", "--threshold=", 1, nullptr, 0,
     "Link threshold: a pair is linked when its score is above it (default 0.95)"},
    {"-i", "--infile=", 1, nullptr, 0, "Input file name"},
    {"-o", "--outfile=", 1, nullptr, 0,
     "Output file name. by default output file name will be the same as input, but with ending '.mi'"},
    {"-f", "--outffile=", 1, nullptr, 0,
     "Output filtered-file name. by default output filtered-file name will be the same as input, but "
     "with ending '.flt'"},
    {"-q", "--fdr=", 1, nullptr, 0,
     "False discovery rate Q, 0 < Q < 1: list the pairs whose Benjamini-Hochberg q-value over all pairs is at most "
     "Q (and, with -s, whose score is above the threshold)"},
    {"-e", "--edges=", 1, nullptr, 0,
     "Edge table file name: a row per listed pair with both scores, the mutual information, its expectation under "
     "independence, p and q (q is NA without -q). Give a path with capitals after -e"},
    {"-r", "--report=", 1, nullptr, 0,
     "HTML report of the run: one self-contained page. A path with capitals needs -r"},
    {"-g", "--graphml=", 1, nullptr, 0,
     "The links as GraphML, for Cytoscape, igraph or networkx. A path with capitals needs -g"},
    {"-n", "--nodes=", 1, nullptr, 0,
     "Tab-separated table of the linked genes (degree, entropy, hub rank). A path with capitals needs -n"},
    {"-d", "--dpi=", 1, nullptr, 0,
     "Remove the weakest link of every triangle (data processing inequality, tolerance 0 <= TOL < 1); "
     "off by default"},
    {nullptr, nullptr, 0, nullptr, 0, nullptr},
};

namespace {

void take_value(OptionSpec& row, const char* text)
{
    char* copy = copy_text(text);
    delete[] row._val;
    row._val = copy;
}

void lowercase(char* text)
{
    for (; *text != '\0'; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

bool long_name_matches(const OptionSpec& row, const char* arg)
{
    if (row._hasval) return std::strncmp(arg, row._long, std::strlen(row._long)) == 0;
    return std::strcmp(arg, row._long) == 0;
}

}  // namespace

void parse_args(int32_t argc, char** argv, OptionSpec* table) { parse_args(argc, argv, table, nullptr); }

void parse_args(int32_t argc, char** argv, OptionSpec* table, std::vector<std::string>* unknown)
{
    int32_t i = 0;
    while (i < argc) {
        char* arg = argv[i];
        if (arg[0] != '-') {
            ++i;
            continue;
        }
        const std::string as_given = unknown != nullptr ? arg : "";
        lowercase(arg);
        int32_t step = 1;
        bool by_short = false;
        const int32_t index = find_option_row(table, arg, by_short);
        if (index >= 0) {
            OptionSpec& row = table[index];
            row._given = 1;
            if (by_short) {
                // A value option given last has nothing to take: it stays without a value.
                if (row._hasval && i + 1 < argc) {
                    take_value(row, argv[i + 1]);
                    step = 2;
                }
            } else {
                const size_t name_length = std::strlen(row._long);
                if (row._hasval && std::strlen(arg) > name_length) take_value(row, arg + name_length);
            }
        } else if (unknown != nullptr) {
            unknown->push_back(as_given);
        }
        i += step;
    }
}

int32_t find_option_row(const OptionSpec* table, const char* arg, bool& by_short)
{
    for (int32_t index = 0; table[index]._short != nullptr; ++index) {
        const OptionSpec& row = table[index];
        by_short = std::strcmp(arg, row._short) == 0;
        if (by_short || long_name_matches(row, arg)) return index;
    }
    by_short = false;
    return -1;
}

void free_option_values(OptionSpec* table)
{
    for (OptionSpec* row = table; row->_short != nullptr; ++row)
        if (row->_val != nullptr) delete[] row->_val;
}

bool has_value(const OptionSpec& row) { return row._val != nullptr && row._val[0] != '\0'; }
