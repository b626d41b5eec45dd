#include "writer_references.h"

#include "results/value_text.h"

void write_pair_lines_reference(FILE* out, GeneTable gs, uint32_t n, AssocMatrix MI)
{
    for (uint32_t i = 0; i + 1 < n; ++i)
        for (uint32_t j = i + 1; j < n; ++j)
            if (MI[j][i] != 0) std::fprintf(out, "%-14s\t%-14s\t%d\n", gs[i]._id, gs[j]._id, MI[i][j]);
}

void write_filtered_lines_reference(FILE* out, GeneTable gs, uint32_t n, AssocMatrix MI)
{
    const std::vector<uint8_t> linked = linked_genes_reference(n, MI);
    for (uint32_t i = 0; i < n; ++i) {
        if (linked[i] == 0) continue;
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
}

std::vector<uint8_t> linked_genes_reference(uint32_t n, AssocMatrix MI)
{
    std::vector<uint8_t> flags(n, 0);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n && flags[i] == 0; ++j)
            if (j != i && (i > j ? MI[i][j] : MI[j][i]) != 0) flags[i] = 1;
    return flags;
}

char* format_value_reference(char* out, float value)
{
    return out + std::snprintf(out, kValueTextRoom, "%lg", static_cast<double>(value));
}
