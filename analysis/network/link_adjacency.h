// The links as an undirected graph in compressed rows: each gene's
// neighbours in ascending order, with the mutual information and the index
// of the link that joins them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "network_data.h"

struct LinkAdjacency {
    // Gene g's neighbours are entries [_starts[g], _starts[g + 1]).
    std::vector<uint64_t> _starts;
    std::vector<uint32_t> _neighbours;
    std::vector<double> _mi_bits;
    std::vector<uint32_t> _links;
};

// The adjacency of links in the pair list's order (links_in_pair_order),
// for gene_count genes; every neighbour list comes out sorted, since the
// list is.
LinkAdjacency build_link_adjacency(std::span<const NetworkLink> links, uint32_t gene_count);
