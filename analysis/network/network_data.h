// The plain data the network modules read: a run's links in the pair list's
// order and the genes of its table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One listed pair: genes _first < _second (indices into the table), the pair
// list's score (round(100 x MI / H(first))), the same MI over the second
// gene's entropy, the mutual information in bits, and the pair's p and q
// values (NaN when the run computed none).
struct NetworkLink {
    uint32_t _first;
    uint32_t _second;
    int8_t _score;
    int8_t _reverse_score;
    double _mi_bits;
    double _p;
    double _q;
};

// One gene of the table: its ID and name as read, its entropy in bits and
// the share of its samples outside its most frequent bin (0 to 1).
struct NetworkGene {
    std::string _id;
    std::string _name;
    double _entropy;
    double _outside_share;
};

// True when every link has _first < _second < gene_count and the links are
// strictly ordered by _first, then _second (the pair list's order, no pair
// twice).
bool links_in_pair_order(std::span<const NetworkLink> links, uint32_t gene_count);

// True when every link's genes are below gene_count.
bool links_within(std::span<const NetworkLink> links, uint32_t gene_count);

// Removes, in place and keeping the order, every link whose flag is 0;
// `keep` holds one flag per link.
void keep_flagged_links(std::vector<NetworkLink>& links, std::span<const uint8_t> keep);

// The number of links each gene takes part in, for gene_count genes.
std::vector<uint32_t> link_degrees(std::span<const NetworkLink> links, uint32_t gene_count);

// Each gene's rank by degree among the genes with at least one link: 1 for
// the highest degree, ties in table order; 0 for a gene without links.
std::vector<uint32_t> hub_ranks(std::span<const uint32_t> degrees);

// The genes with at least one link, ordered by hub rank (at most `count`).
std::vector<uint32_t> top_hubs(std::span<const uint32_t> degrees, uint32_t count);
