#include "network_data.h"

#include <algorithm>

#include "always_assert.h"

bool links_in_pair_order(std::span<const NetworkLink> links, uint32_t gene_count)
{
    for (size_t e = 0; e < links.size(); ++e) {
        const NetworkLink& link = links[e];
        if (link._first >= link._second || link._second >= gene_count) return false;
        if (e > 0) {
            const NetworkLink& before = links[e - 1];
            if (before._first > link._first || (before._first == link._first && before._second >= link._second))
                return false;
        }
    }
    return true;
}

bool links_within(std::span<const NetworkLink> links, uint32_t gene_count)
{
    return std::all_of(links.begin(), links.end(), [gene_count](const NetworkLink& link) {
        return link._first < gene_count && link._second < gene_count;
    });
}

void keep_flagged_links(std::vector<NetworkLink>& links, std::span<const uint8_t> keep)
{
    ALWAYS_ASSERT("network_data", keep.size() == links.size());
    size_t kept = 0;
    for (size_t e = 0; e < links.size(); ++e)
        if (keep[e] != 0) links[kept++] = links[e];
    links.resize(kept);
}

std::vector<uint32_t> link_degrees(std::span<const NetworkLink> links, uint32_t gene_count)
{
    ALWAYS_ASSERT("network_data", links_within(links, gene_count));
    std::vector<uint32_t> degrees(gene_count, 0);
    for (const NetworkLink& link : links) {
        ++degrees[link._first];
        ++degrees[link._second];
    }
    return degrees;
}

namespace {

// The linked genes, highest degree first, ties in table order.
std::vector<uint32_t> genes_by_degree(std::span<const uint32_t> degrees)
{
    std::vector<uint32_t> order;
    for (uint32_t g = 0; g < degrees.size(); ++g)
        if (degrees[g] > 0) order.push_back(g);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return degrees[a] > degrees[b]; });
    return order;
}

}  // namespace

std::vector<uint32_t> hub_ranks(std::span<const uint32_t> degrees)
{
    std::vector<uint32_t> ranks(degrees.size(), 0);
    const std::vector<uint32_t> order = genes_by_degree(degrees);
    for (uint32_t r = 0; r < order.size(); ++r) ranks[order[r]] = r + 1;
    return ranks;
}

std::vector<uint32_t> top_hubs(std::span<const uint32_t> degrees, uint32_t count)
{
    std::vector<uint32_t> order = genes_by_degree(degrees);
    if (order.size() > count) order.resize(count);
    return order;
}
