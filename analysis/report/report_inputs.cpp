#include "report_inputs.h"

#include <algorithm>

#include "always_assert.h"

std::array<std::string, 17> fixed_bin_labels()
{
    std::array<std::string, 17> labels;
    labels[0] = "<1";
    for (int b = 1; b < 16; ++b) labels[b] = std::to_string(b);
    labels[16] = "\xE2\x89\xA5" "16";
    return labels;
}

std::vector<uint64_t> degree_histogram(std::span<const uint32_t> degrees)
{
    const uint32_t highest = degrees.empty() ? 0 : *std::max_element(degrees.begin(), degrees.end());
    std::vector<uint64_t> counts(uint64_t{highest} + 1, 0);
    for (uint32_t d : degrees) ++counts[d];
    return counts;
}

ReportGene report_gene(const NetworkGene& gene, uint32_t degree)
{
    return ReportGene{gene._id, gene._name, degree, gene._entropy, gene._outside_share};
}

namespace {

// Stronger links first: by score, then MI, then list order.
bool stronger(std::span<const NetworkLink> links, uint32_t a, uint32_t b)
{
    if (links[a]._score != links[b]._score) return links[a]._score > links[b]._score;
    if (links[a]._mi_bits != links[b]._mi_bits) return links[a]._mi_bits > links[b]._mi_bits;
    return a < b;
}

// The `most` strongest of `candidates`, strongest first.
void keep_strongest(std::span<const NetworkLink> links, std::vector<uint32_t>& candidates, size_t most)
{
    const auto by_strength = [&](uint32_t a, uint32_t b) { return stronger(links, a, b); };
    const size_t kept = std::min(most, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + kept, candidates.end(), by_strength);
    candidates.resize(kept);
}

}  // namespace

std::vector<uint32_t> hub_neighbourhood(std::span<const NetworkLink> links, std::span<const uint32_t> degrees,
                                        uint32_t hub_count, uint32_t most)
{
    ALWAYS_ASSERT("report_inputs", links.size() < (uint64_t{1} << 32));
    ALWAYS_ASSERT("report_inputs", degrees.size() < (uint64_t{1} << 32) &&
                                       links_within(links, static_cast<uint32_t>(degrees.size())));
    const std::vector<uint32_t> hubs = top_hubs(degrees, hub_count);
    std::vector<int32_t> hub_slot(degrees.size(), -1);
    for (size_t h = 0; h < hubs.size(); ++h) hub_slot[hubs[h]] = static_cast<int32_t>(h);
    std::vector<std::vector<uint32_t>> around(hubs.size());
    for (uint32_t e = 0; e < links.size(); ++e) {
        for (const uint32_t g : {links[e]._first, links[e]._second})
            if (hub_slot[g] >= 0) around[hub_slot[g]].push_back(e);
    }
    for (std::vector<uint32_t>& list : around) keep_strongest(links, list, most);

    std::vector<uint8_t> chosen(links.size(), 0), in_view(degrees.size(), 0);
    std::vector<uint32_t> picked;
    const size_t first_part = most - most / 4;
    for (size_t turn = 0; picked.size() < first_part; ++turn) {
        bool any = false;
        for (size_t h = 0; h < around.size() && picked.size() < first_part; ++h) {
            if (turn >= around[h].size()) continue;
            any = true;
            const uint32_t e = around[h][turn];
            if (chosen[e] != 0) continue;
            chosen[e] = 1;
            picked.push_back(e);
            in_view[links[e]._first] = in_view[links[e]._second] = 1;
        }
        if (!any) break;
    }
    std::vector<uint32_t> among;
    for (uint32_t e = 0; e < links.size(); ++e)
        if (chosen[e] == 0 && in_view[links[e]._first] != 0 && in_view[links[e]._second] != 0) among.push_back(e);
    keep_strongest(links, among, most - std::min<size_t>(most, picked.size()));
    picked.insert(picked.end(), among.begin(), among.end());
    std::sort(picked.begin(), picked.end());
    return picked;
}

void fill_report_network(RunReport& report, std::span<const NetworkLink> links,
                         std::span<const NetworkGene> genes)
{
    ALWAYS_ASSERT("report_inputs", genes.size() < (uint64_t{1} << 32));
    const uint32_t gene_count = static_cast<uint32_t>(genes.size());
    const std::vector<uint32_t> degrees = link_degrees(links, gene_count);
    report._degree_counts = degree_histogram(degrees);
    report._hubs.clear();
    for (uint32_t g : top_hubs(degrees, kReportHubs)) report._hubs.push_back(report_gene(genes[g], degrees[g]));

    const std::vector<uint32_t> view = hub_neighbourhood(links, degrees, 10, kReportNetworkLinks);
    std::vector<uint32_t> slot(gene_count, UINT32_MAX);
    for (uint32_t e : view) slot[links[e]._first] = slot[links[e]._second] = 0;
    report._network_genes.clear();
    for (uint32_t g = 0; g < gene_count; ++g) {
        if (slot[g] == UINT32_MAX) continue;
        slot[g] = static_cast<uint32_t>(report._network_genes.size());
        report._network_genes.push_back(report_gene(genes[g], degrees[g]));
    }
    report._network_links.clear();
    for (uint32_t e : view) {
        NetworkLink link = links[e];
        link._first = slot[link._first];
        link._second = slot[link._second];
        report._network_links.push_back(link);
    }
}
