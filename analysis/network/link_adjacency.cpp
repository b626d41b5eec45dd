#include "link_adjacency.h"

#include "always_assert.h"

LinkAdjacency build_link_adjacency(std::span<const NetworkLink> links, uint32_t gene_count)
{
    ALWAYS_ASSERT("link_adjacency", links.size() < (uint64_t{1} << 32));
    ALWAYS_ASSERT("link_adjacency", links_within(links, gene_count));
    LinkAdjacency graph;
    graph._starts.assign(uint64_t{gene_count} + 1, 0);
    for (const NetworkLink& link : links) {
        ++graph._starts[link._first + 1];
        ++graph._starts[link._second + 1];
    }
    for (uint32_t g = 0; g < gene_count; ++g) graph._starts[g + 1] += graph._starts[g];
    const uint64_t entries = graph._starts[gene_count];
    graph._neighbours.resize(entries);
    graph._mi_bits.resize(entries);
    graph._links.resize(entries);
    std::vector<uint64_t> next(graph._starts.begin(), graph._starts.end() - 1);
    // In the pair list's order a gene meets its lower neighbours (as the
    // second gene) before its higher ones (as the first), each ascending.
    for (uint32_t e = 0; e < links.size(); ++e) {
        const NetworkLink& link = links[e];
        const uint64_t a = next[link._first]++;
        graph._neighbours[a] = link._second;
        graph._mi_bits[a] = link._mi_bits;
        graph._links[a] = e;
        const uint64_t b = next[link._second]++;
        graph._neighbours[b] = link._first;
        graph._mi_bits[b] = link._mi_bits;
        graph._links[b] = e;
    }
    return graph;
}
