// A force-directed layout (Fruchterman and Reingold) for the small network
// the report draws.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

struct LayoutPoint {
    double _x;
    double _y;
};

// Places `nodes` nodes joined by `edges` (pairs of node indices) in a frame
// `aspect` times as wide as it is high: every pair of nodes repels with k^2 / d, every edge attracts with
// d^2 / k (k = sqrt(aspect / nodes)), a weak pull to the centre keeps separate
// pieces together, and each move is capped by a temperature that cools
// linearly to 0 over `iterations` steps. The start is drawn from splitmix64
// with `seed`, and the work runs on the calling thread in a fixed order, so
// the same input always gives the same layout. The result is scaled, alike in
// both directions, to fill the frame in one of them and centred in the
// other, and given as shares of the frame's width and height (0 to 1). Time grows with
// nodes^2 x iterations (200 nodes x 150 steps: a few milliseconds).
std::vector<LayoutPoint> force_layout(uint32_t nodes, std::span<const std::pair<uint32_t, uint32_t>> edges,
                                      double aspect = 1.0, uint32_t iterations = 150,
                                      uint64_t seed = 20261217);
