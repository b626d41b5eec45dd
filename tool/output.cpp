#include "output.h"

#include <cstdio>

void print_settings(const RunSettings* settings)
{
    if (settings == nullptr) return;
    constexpr int kLabelWidth = 25;
    std::printf("%*s: %d\n", kLabelWidth, "threads", settings->_threads);
    std::printf("%*s: %s\n", kLabelWidth, "input data file", settings->_infile);
    std::printf("%*s: %s\n", kLabelWidth, "output coexpression file", settings->_outfile);
    std::printf("%*s: %s\n", kLabelWidth, "output filtered file", settings->_outffile);
    std::printf("%*s: %d\n", kLabelWidth, "correlation pwr", settings->_power);
    std::printf("%*s: %g\n", kLabelWidth, "threshold", static_cast<double>(settings->_threshold));
    std::printf("\n%*s\n\n", 29, "[please, wait...]");
}

namespace {

// The result file, or standard output when it cannot be opened.
FILE* open_result(const char* path)
{
    FILE* out = std::fopen(path, "w");
    return out != nullptr ? out : stdout;
}

// Closes a result file (standard output is only flushed); false when anything
// written to it was lost.
bool close_result(FILE* out)
{
    if (out == stdout) return std::fflush(stdout) == 0 && !std::ferror(stdout);
    const bool failed = std::ferror(out) != 0;
    return (std::fclose(out) == 0) && !failed;
}

bool linked(AssocMatrix MI, uint32_t i, uint32_t j) { return (i > j ? MI[i][j] : MI[j][i]) != 0; }

}  // namespace

bool write_pairs(const char* path, GeneTable gs, uint32_t n, AssocMatrix MI)
{
    FILE* out = open_result(path);
    std::fprintf(out, "%-14s\t%-14s\t%s\n", "\"ID1\"", "\"ID2\"", "Correlation(*100)");
    for (uint32_t i = 0; i + 1 < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            if (MI[j][i] != 0) std::fprintf(out, "%-14s\t%-14s\t%d\n", gs[i]._id, gs[j]._id, MI[i][j]);
    return close_result(out);
}

bool write_filtered(const char* path, GeneTable gs, uint32_t n, AssocMatrix MI)
{
    FILE* out = open_result(path);
    std::fputs("\"ID\"\t\"Name\"", out);
    for (uint32_t k = 0; k < gs[0]._ncols; ++k) std::fprintf(out, "\t\"%s\"", gs[0]._colnames[k]);
    std::fputs("\n", out);
    for (uint32_t i = 0; i < n; ++i) {
        bool has_link = false;
        for (uint32_t j = 0; j < n && !has_link; ++j) has_link = j != i && linked(MI, i, j);
        if (!has_link) continue;
        const GeneRecord& gene = gs[i];
        std::fprintf(out, "%s\t%s", gene._id, gene._name);
        for (uint32_t k = 0; k < gene._ncols; ++k) {
            if (gene._mask[k] != 0)
                std::fprintf(out, "\t%lg", static_cast<double>(gene._values[k]));
            else
                std::fputs("\tNA", out);
        }
        std::fputs("\n", out);
    }
    return close_result(out);
}
