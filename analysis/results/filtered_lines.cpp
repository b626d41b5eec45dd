#include "filtered_lines.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "linked_genes.h"
#include "lines_text.h"
#include "parallel_ranges.h"
#include "value_text.h"

namespace {

// Genes whose lines one thread formats at a time, and the slices formatted
// before their text is handed on in order.
constexpr uint64_t kGeneSlice = 256;
constexpr uint64_t kSlicesAtOnce = 64;

template <typename Out>
void write_gene_line(Out& out, const GeneRecord& gene)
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

void write_filtered_genes(TextBuffer& out, GeneTable gs, uint32_t n, const std::vector<uint8_t>& linked,
                          int32_t threads)
{
    if (threads <= 1) {
        for (uint32_t i = 0; i < n; ++i)
            if (linked[i] != 0) write_gene_line(out, gs[i]);
        return;
    }
    std::vector<LinesText> slices(kSlicesAtOnce);
    for (uint64_t start = 0; start < n; start += kSlicesAtOnce * kGeneSlice) {
        const uint64_t end = std::min<uint64_t>(n, start + kSlicesAtOnce * kGeneSlice);
        for_each_slice(threads, end - start, kGeneSlice, [&](uint64_t first, uint64_t last) {
            // Formatted apart and moved in: neighbouring slots share cache lines.
            LinesText text;
            for (uint64_t i = start + first; i < start + last; ++i)
                if (linked[i] != 0) write_gene_line(text, gs[i]);
            slices[first / kGeneSlice] = std::move(text);
        });
        for (uint64_t s = 0; s < (end - start + kGeneSlice - 1) / kGeneSlice; ++s)
            if (slices[s].size() != 0) out.append(slices[s].data(), slices[s].size());  // an empty one has no text
    }
}
