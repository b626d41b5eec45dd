#include <map>
#include <utility>

#include "dpi.h"

bool dpi_filter_reference(std::span<const NetworkLink> links, uint32_t gene_count, double tolerance,
                          DpiResult& result)
{
    result = DpiResult{};
    if (!dpi_tolerance_valid(tolerance) || !links_in_pair_order(links, gene_count)) return false;
    std::map<std::pair<uint32_t, uint32_t>, size_t> index;
    for (size_t e = 0; e < links.size(); ++e) index[{links[e]._first, links[e]._second}] = e;
    result._keep.assign(links.size(), 1);
    // Each triangle i < j < k once, from its link (i, j); each of its three
    // links is judged against the other two.
    for (size_t ij = 0; ij < links.size(); ++ij) {
        const uint32_t i = links[ij]._first, j = links[ij]._second;
        for (uint32_t k = j + 1; k < gene_count; ++k) {
            const auto ik = index.find({i, k});
            const auto jk = index.find({j, k});
            if (ik == index.end() || jk == index.end()) continue;
            const double mi_ij = links[ij]._mi_bits, mi_ik = links[ik->second]._mi_bits,
                         mi_jk = links[jk->second]._mi_bits;
            if (dpi_removes(mi_ij, mi_ik, mi_jk, tolerance)) result._keep[ij] = 0;
            if (dpi_removes(mi_ik, mi_ij, mi_jk, tolerance)) result._keep[ik->second] = 0;
            if (dpi_removes(mi_jk, mi_ij, mi_ik, tolerance)) result._keep[jk->second] = 0;
        }
    }
    for (uint8_t keep : result._keep) result._removed += keep == 0;
    return true;
}
