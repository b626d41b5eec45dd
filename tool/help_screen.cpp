#include "help_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kPieceWidth = 55;  // description column width
constexpr int kIndent = 25;         // blanks before a later piece, which starts with its own blank

std::string long_name_column(const char* long_name)
{
    if (long_name == nullptr) return "";
    const size_t length = std::strlen(long_name);
    if (length > 0 && long_name[length - 1] == '=') return std::string(long_name) + "[val]";
    return long_name;
}

// Pieces break before a blank found from the 56th character down to the 2nd;
// the blank starts the next piece. A piece with no such blank is written whole.
void print_description(const char* rest)
{
    for (bool first = true;; first = false) {
        if (!first) std::printf("\n%*s", kIndent, "");
        const size_t length = std::strlen(rest);
        size_t cut = 0;
        if (length > kPieceWidth)
            for (size_t k = kPieceWidth; k >= 1 && cut == 0; --k)
                if (rest[k] == ' ') cut = k;
        if (cut == 0) {
            std::fputs(rest, stdout);
            return;
        }
        std::fwrite(rest, 1, cut, stdout);
        rest += cut;
    }
}

}  // namespace

void print_help(const OptionSpec* table)
{
    for (const OptionSpec* row = table; row->_short != nullptr; ++row) {
        std::printf("%3s, %-20s ", row->_short, long_name_column(row->_long).c_str());
        if (row->_descr != nullptr && row->_descr[0] != '\0') print_description(row->_descr);
        std::putchar('\n');
    }
}

void print_help_notes()
{
    std::fputs("\n"
               "TABLE (-i) is a tab-separated expression table, plain or gzip-compressed, or a\n"
               "10x directory (matrix.mtx, features.tsv, barcodes.tsv, each possibly .gz).\n"
               "Values are binned as they stand (their integer part, 0 to 16), so they must\n"
               "lie on a 0-16 scale, such as log2 intensities or counts. A long option\n"
               "lowercases its whole argument: give a path with capitals after the short\n"
               "form (-i Data.TXT).\n",
               stdout);
}
