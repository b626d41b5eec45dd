// Writes a GraphML file from a generated link list, with the values a reader
// must find in it, for the read-back tests (networkx, igraph):
//
//   graphml_sample FOLDER plain|p-values|empty|nasty-text
//
// FOLDER/graph.graphml is the graph; FOLDER/expected_nodes.tsv holds per
// node its GraphML id, the hex of the ID and name a reader must return, the
// degree, entropy and outside share; FOLDER/expected_edges.tsv per edge its
// ends, score, reverse score, MI, p and q ("absent" when not written).
// Doubles are printed with 17 significant digits, so they compare exactly.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "network/graphml_writer.h"
#include "splitmix_random.h"

namespace {

// Text a gene's ID or name may hold, and what a reader must get back.
struct Fragment {
    std::string_view written;
    std::string_view read;
};

using namespace std::string_view_literals;
const Fragment kFragments[] = {
    {"A&B", "A&B"},
    {"<tag>", "<tag>"},
    {"\"quoted\" 'single'", "\"quoted\" 'single'"},
    {"]]>", "]]>"},
    {"caf\xC3\xA9 \xC3\xBC \xE5\x9F\xBA\xE5\x9B\xA0 \xF0\x9F\xA7\xAC",
     "caf\xC3\xA9 \xC3\xBC \xE5\x9F\xBA\xE5\x9B\xA0 \xF0\x9F\xA7\xAC"},
    {"tab\there", "tab\there"},
    {"line\nbreak", "line\nbreak"},
    {"cr\rhere", "cr\rhere"},
    {"bell\x07", "bell\xEF\xBF\xBD"},
    {"nul\0byte"sv, "nul\xEF\xBF\xBD" "byte"},
    {"del\x7F", "del\xEF\xBF\xBD"},
    {"bad\xFF\xFE", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"cut\xE2\x82", "cut\xEF\xBF\xBD"},
    {"surrogate\xED\xA0\x80", "surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"nel\xC2\x85", "nel\xEF\xBF\xBD"},
    {"nonchar\xEF\xBF\xBF", "nonchar\xEF\xBF\xBD"},
    {"  spaced  out  ", "  spaced  out  "},
};

std::string hex(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out.empty() ? "-" : out;
}

std::string number(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER plain|p-values|empty|nasty-text\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1], kind = argv[2];
    const bool with_p = kind == "p-values", nasty = kind == "nasty-text";
    const uint32_t gene_count = kind == "empty" ? 5 : 60;
    Random random(kind.size() * 7919 + 11);

    std::vector<NetworkGene> genes(gene_count);
    std::vector<std::string> read_ids(gene_count), read_names(gene_count);
    for (uint32_t g = 0; g < gene_count; ++g) {
        genes[g]._id = read_ids[g] = "ENSG" + std::to_string(1000 + g);
        genes[g]._name = read_names[g] = "GENE" + std::to_string(g);
        if (nasty) {
            const Fragment& a = kFragments[g % std::size(kFragments)];
            const Fragment& b = kFragments[(g * 5 + 3) % std::size(kFragments)];
            genes[g]._id += a.written;
            read_ids[g] += a.read;
            genes[g]._name = std::string(b.written) + "|" + std::string(a.written);
            read_names[g] = std::string(b.read) + "|" + std::string(a.read);
        }
        genes[g]._entropy = g % 13 == 0 ? 1e-300 : random.uniform(0.1, 4.0);
        genes[g]._outside_share = g % 17 == 0 ? 5e-324 : random.uniform();
    }
    // Some genes stay without links: every third, and the last ones.
    std::vector<NetworkLink> links;
    if (kind != "empty") {
        for (uint32_t i = 0; i < gene_count; ++i)
            for (uint32_t j = i + 1; j < gene_count - 5; ++j) {
                if (i % 3 == 2 || j % 3 == 2 || random.uniform() > 0.15) continue;
                NetworkLink link{i, j, int8_t(random.next() % 101), int8_t(random.next() % 101),
                                 random.uniform(0, 4), NAN, NAN};
                if (with_p) {
                    link._p = links.size() % 11 == 0 ? 1e-300 : std::pow(10.0, -random.uniform(0, 12));
                    link._q = std::min(1.0, link._p * 50);
                }
                links.push_back(link);
            }
    }

    const std::string graph_path = folder + "/graph.graphml";
    std::FILE* graph = std::fopen(graph_path.c_str(), "wb");
    if (graph == nullptr || !write_graphml(graph, links, genes) || std::fclose(graph) != 0) {
        std::fprintf(stderr, "cannot write %s\n", graph_path.c_str());
        return 1;
    }
    std::vector<uint32_t> degrees(gene_count, 0);
    for (const NetworkLink& link : links) {
        ++degrees[link._first];
        ++degrees[link._second];
    }
    std::FILE* nodes = std::fopen((folder + "/expected_nodes.tsv").c_str(), "w");
    std::FILE* edges = std::fopen((folder + "/expected_edges.tsv").c_str(), "w");
    if (nodes == nullptr || edges == nullptr) return 1;
    std::fprintf(nodes, "node\tid\tname\tdegree\tentropy\toutside_share\n");
    for (uint32_t g = 0; g < gene_count; ++g) {
        if (degrees[g] == 0) continue;
        std::fprintf(nodes, "n%u\t%s\t%s\t%u\t%s\t%s\n", g, hex(read_ids[g]).c_str(), hex(read_names[g]).c_str(),
                     degrees[g], number(genes[g]._entropy).c_str(), number(genes[g]._outside_share).c_str());
    }
    std::fprintf(edges, "source\ttarget\tscore\treverse_score\tmi_bits\tp\tq\n");
    for (const NetworkLink& link : links)
        std::fprintf(edges, "n%u\tn%u\t%d\t%d\t%s\t%s\t%s\n", link._first, link._second, link._score,
                     link._reverse_score, number(link._mi_bits).c_str(), with_p ? number(link._p).c_str() : "absent",
                     with_p ? number(link._q).c_str() : "absent");
    return std::fclose(nodes) == 0 && std::fclose(edges) == 0 ? 0 : 1;
}
