#include "graphml_writer.h"

#include <algorithm>
#include <cmath>

#include "always_assert.h"
#include "export_text.h"

namespace {

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"\n"
    "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "    xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
    "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n"
    "  <key id=\"node_id\" for=\"node\" attr.name=\"id\" attr.type=\"string\"/>\n"
    "  <key id=\"node_name\" for=\"node\" attr.name=\"name\" attr.type=\"string\"/>\n"
    "  <key id=\"node_degree\" for=\"node\" attr.name=\"degree\" attr.type=\"int\"/>\n"
    "  <key id=\"node_entropy\" for=\"node\" attr.name=\"entropy\" attr.type=\"double\"/>\n"
    "  <key id=\"node_outside_share\" for=\"node\" attr.name=\"outside_share\" attr.type=\"double\"/>\n"
    "  <key id=\"edge_score\" for=\"edge\" attr.name=\"score\" attr.type=\"int\"/>\n"
    "  <key id=\"edge_reverse_score\" for=\"edge\" attr.name=\"reverse_score\" attr.type=\"int\"/>\n"
    "  <key id=\"edge_mi_bits\" for=\"edge\" attr.name=\"mi_bits\" attr.type=\"double\"/>\n";

void append_data(std::string& out, const char* key)
{
    out += "<data key=\"";
    out += key;
    out += "\">";
}

void append_node(std::string& out, uint32_t index, const NetworkGene& gene, uint32_t degree)
{
    out += "    <node id=\"n";
    append_integer(out, index);
    out += "\">";
    append_data(out, "node_id");
    append_xml_text(out, gene._id);
    out += "</data>";
    append_data(out, "node_name");
    append_xml_text(out, gene._name);
    out += "</data>";
    append_data(out, "node_degree");
    append_integer(out, degree);
    out += "</data>";
    append_data(out, "node_entropy");
    append_shortest(out, gene._entropy);
    out += "</data>";
    append_data(out, "node_outside_share");
    append_shortest(out, gene._outside_share);
    out += "</data></node>\n";
}

void append_edge(std::string& out, const NetworkLink& link, bool with_p, bool with_q)
{
    out += "    <edge source=\"n";
    append_integer(out, link._first);
    out += "\" target=\"n";
    append_integer(out, link._second);
    out += "\">";
    append_data(out, "edge_score");
    append_integer(out, link._score);
    out += "</data>";
    append_data(out, "edge_reverse_score");
    append_integer(out, link._reverse_score);
    out += "</data>";
    append_data(out, "edge_mi_bits");
    append_shortest(out, link._mi_bits);
    out += "</data>";
    if (with_p) {
        append_data(out, "edge_p");
        append_shortest(out, link._p);
        out += "</data>";
    }
    if (with_q) {
        append_data(out, "edge_q");
        append_shortest(out, link._q);
        out += "</data>";
    }
    out += "</edge>\n";
}

}  // namespace

bool write_graphml(std::FILE* out, std::span<const NetworkLink> links, std::span<const NetworkGene> genes)
{
    ALWAYS_ASSERT("graphml_writer", genes.size() < (uint64_t{1} << 32));
    const uint32_t gene_count = static_cast<uint32_t>(genes.size());
    const std::vector<uint32_t> degrees = link_degrees(links, gene_count);
    const bool with_p = std::any_of(links.begin(), links.end(), [](const NetworkLink& l) { return !std::isnan(l._p); });
    const bool with_q = std::any_of(links.begin(), links.end(), [](const NetworkLink& l) { return !std::isnan(l._q); });

    ExportOutput output(out);
    std::string& text = output.text();
    text += kHeader;
    if (with_p) text += "  <key id=\"edge_p\" for=\"edge\" attr.name=\"p\" attr.type=\"double\"/>\n";
    if (with_q) text += "  <key id=\"edge_q\" for=\"edge\" attr.name=\"q\" attr.type=\"double\"/>\n";
    text += "  <graph id=\"G\" edgedefault=\"undirected\">\n";
    for (uint32_t g = 0; g < gene_count; ++g) {
        if (degrees[g] == 0) continue;
        append_node(text, g, genes[g], degrees[g]);
        output.drain();
    }
    for (const NetworkLink& link : links) {
        append_edge(text, link, with_p, with_q);
        output.drain();
    }
    text += "  </graph>\n</graphml>\n";
    return output.finish();
}
