#include "filtered_lines.h"

#include <vector>

#include "linked_genes.h"
#include "value_text.h"

namespace {

void write_gene_line(TextBuffer& out, const GeneRecord& gene)
{
    out.append(gene._id);
    out.append("\t", 1);
    out.append(gene._name);
    for (uint32_t k = 0; k < gene._ncols; ++k) {
        char* const start = out.reserve(kValueTextRoom + 1);
        char* at = start;
        *at++ = '\t';
        if (gene._mask[k] != 0) {
            at = format_value(at, gene._values[k]);
        } else {
            *at++ = 'N';
            *at++ = 'A';
        }
        out.commit(static_cast<size_t>(at - start));
    }
    out.append("\n", 1);
}

}  // namespace

void write_filtered_lines(TextBuffer& out, GeneTable gs, uint32_t n, AssocMatrix MI)
{
    write_filtered_genes(out, gs, n, linked_genes(n, MI));
}

void write_filtered_genes(TextBuffer& out, GeneTable gs, uint32_t n, const std::vector<uint8_t>& linked)
{
    for (uint32_t i = 0; i < n; ++i)
        if (linked[i] != 0) write_gene_line(out, gs[i]);
}
