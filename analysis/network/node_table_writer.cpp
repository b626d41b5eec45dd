#include "node_table_writer.h"

#include "always_assert.h"
#include "export_text.h"

namespace {

void append_field(std::string& out, std::string_view text)
{
    for (const char c : text) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
}

}  // namespace

bool write_node_table(std::FILE* out, std::span<const NetworkLink> links, std::span<const NetworkGene> genes)
{
    ALWAYS_ASSERT("node_table_writer", genes.size() < (uint64_t{1} << 32));
    const uint32_t gene_count = static_cast<uint32_t>(genes.size());
    const std::vector<uint32_t> degrees = link_degrees(links, gene_count);
    const std::vector<uint32_t> ranks = hub_ranks(degrees);
    ExportOutput output(out);
    std::string& text = output.text();
    text += "id\tname\tdegree\tentropy\toutside_share\thub_rank\n";
    for (uint32_t g = 0; g < gene_count; ++g) {
        if (degrees[g] == 0) continue;
        append_field(text, genes[g]._id);
        text += '\t';
        append_field(text, genes[g]._name);
        text += '\t';
        append_integer(text, degrees[g]);
        text += '\t';
        append_fixed(text, genes[g]._entropy, 4);
        text += '\t';
        append_fixed(text, genes[g]._outside_share, 6);
        text += '\t';
        append_integer(text, ranks[g]);
        text += '\n';
        output.drain();
    }
    return output.finish();
}
