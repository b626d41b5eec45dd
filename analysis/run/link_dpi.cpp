// The DPI filter over a binned table's links, for callers that hold the
// links as arrays (the bindings' mi_links).
#include <stdexcept>

#include "binned_measures.h"
#include "network/dpi.h"
#include "tolbrane.h"

uint64_t dpi_filter_links(const BinnedTable* table, MiLinkArrays* links, double tolerance, int32_t threads)
{
    if (!dpi_tolerance_valid(tolerance)) throw std::invalid_argument("the DPI tolerance must be 0 <= TOL < 1");
    const size_t count = links->_first.size();
    if (links->_second.size() != count || links->_score.size() != count)
        throw std::invalid_argument("the link arrays differ in length");
    std::vector<MiLink> list(count);
    for (size_t e = 0; e < count; ++e) list[e] = MiLink{links->_first[e], links->_second[e], links->_score[e]};
    // Only MI decides; the genes' entropies serve the reverse scores.
    std::vector<NetworkGene> genes(table->n);
    for (uint32_t g = 0; g < table->n; ++g)
        genes[g]._entropy = binned_entropy_bits(&table->counts[size_t{g} * kBinCount], table->N);
    for (const MiLink& link : list)
        if (link._second >= table->n) throw std::invalid_argument("a link names a gene the table does not hold");
    const std::vector<NetworkLink> measured = measured_links(*table, list, genes, threads);
    DpiResult result;
    if (!dpi_filter(measured, table->n, tolerance, threads, result))
        throw std::invalid_argument("the links are not in the pair list's order");
    size_t kept = 0;
    for (size_t e = 0; e < count; ++e) {
        if (result._keep[e] == 0) continue;
        links->_first[kept] = links->_first[e];
        links->_second[kept] = links->_second[e];
        links->_score[kept] = links->_score[e];
        ++kept;
    }
    links->_first.resize(kept);
    links->_second.resize(kept);
    links->_score.resize(kept);
    return result._removed;
}
