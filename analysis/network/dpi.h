// The data processing inequality (as ARACNE applies it) over a run's links:
// a link (i, j) goes when some gene k is linked to both and
// MI(i, j) < (1 - tolerance) x min(MI(i, k), MI(j, k)), MI in bits. Every
// triangle is judged on the links as given, before any removal, so the
// result depends neither on the order of the work nor on the threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "network_data.h"

// Which links stay: one flag per link (1 stays, 0 removed) and how many went.
struct DpiResult {
    std::vector<uint8_t> _keep;
    uint64_t _removed = 0;
};

// True for a tolerance the filter takes: 0 <= tolerance < 1.
bool dpi_tolerance_valid(double tolerance);

// Whether the link with MI m goes because of a triangle whose other two links
// have MI a and b; a NaN anywhere removes nothing.
inline bool dpi_removes(double m, double a, double b, double tolerance)
{
    const double factor = 1.0 - tolerance;
    return m < factor * a && m < factor * b;
}

// Filters links in the pair list's order (links_in_pair_order) of a table of
// gene_count genes on `threads` threads (fewer than 1 runs one). Returns
// false, leaving `result` empty, for links out of that order or an invalid
// tolerance. Each gene's links are met by intersecting sorted neighbour
// lists; memory: about 36 bytes per link and 12 per gene and thread. Takes
// fewer than 2^32 links.
bool dpi_filter(std::span<const NetworkLink> links, uint32_t gene_count, double tolerance, int32_t threads,
                DpiResult& result);

// The same, triangle by triangle over a map of the links: the reference the
// fast filter is tested against (time grows with links x genes).
bool dpi_filter_reference(std::span<const NetworkLink> links, uint32_t gene_count, double tolerance,
                          DpiResult& result);
