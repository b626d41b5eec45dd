#include "force_layout.h"

#include <algorithm>
#include <cmath>

#include "splitmix.h"

namespace {

double unit(uint64_t& state)
{
    return double(splitmix64(state) >> 11) * 0x1.0p-53;
}

// Scales the points alike in both directions to fill a frame of
// `aspect` x 1 in one of them, centred in the other, and gives them as
// shares of the frame.
void fit_frame(std::vector<LayoutPoint>& points, double aspect)
{
    if (points.empty()) return;
    double x0 = points[0]._x, x1 = x0, y0 = points[0]._y, y1 = y0;
    for (const LayoutPoint& p : points) {
        x0 = std::min(x0, p._x);
        x1 = std::max(x1, p._x);
        y0 = std::min(y0, p._y);
        y1 = std::max(y1, p._y);
    }
    const double scale = std::max((x1 - x0) / aspect, y1 - y0);
    if (!(scale > 0)) {
        for (LayoutPoint& p : points) p = {0.5, 0.5};
        return;
    }
    const double dx = (scale * aspect - (x1 - x0)) / 2, dy = (scale - (y1 - y0)) / 2;
    for (LayoutPoint& p : points) p = {(p._x - x0 + dx) / (scale * aspect), (p._y - y0 + dy) / scale};
}

}  // namespace

std::vector<LayoutPoint> force_layout(uint32_t nodes, std::span<const std::pair<uint32_t, uint32_t>> edges,
                                      double aspect, uint32_t iterations, uint64_t seed)
{
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    std::vector<LayoutPoint> points(nodes);
    uint64_t state = seed;
    for (LayoutPoint& p : points) {
        p._x = unit(state) * aspect;
        p._y = unit(state);
    }
    if (nodes < 2) {
        fit_frame(points, aspect);
        return points;
    }
    const double k = std::sqrt(aspect / nodes);
    const float k2 = static_cast<float>(k * k);
    const double gravity = 0.05;
    // Positions as floats in lanes of four for the repulsion, the hot loop
    // (nodes^2 per step); the padding lies far off and pushes nothing.
    const uint32_t padded = (nodes + 3) / 4 * 4;
    std::vector<float> xs(padded, 1e15f), ys(padded, 1e15f);
    std::vector<double> dx(nodes), dy(nodes);
    for (uint32_t step = 0; step < iterations; ++step) {
        for (uint32_t i = 0; i < nodes; ++i) {
            xs[i] = static_cast<float>(points[i]._x);
            ys[i] = static_cast<float>(points[i]._y);
        }
        // Repulsion, k^2 / d along the unit vector: (x, y) k^2 / d^2. Each
        // lane sums its own quarter of the nodes, so the sums' order (and so
        // the layout) is fixed whether or not the compiler vectorises.
        for (uint32_t i = 0; i < nodes; ++i) {
            const float xi = xs[i], yi = ys[i];
            float fx[4] = {0, 0, 0, 0}, fy[4] = {0, 0, 0, 0};
            for (uint32_t j = 0; j < padded; j += 4) {
                for (int lane = 0; lane < 4; ++lane) {
                    const float x = xi - xs[j + lane], y = yi - ys[j + lane];
                    const float f = k2 / (x * x + y * y + 1e-12f);
                    fx[lane] += x * f;
                    fy[lane] += y * f;
                }
            }
            dx[i] = double((fx[0] + fx[1]) + (fx[2] + fx[3]));
            dy[i] = double((fy[0] + fy[1]) + (fy[2] + fy[3]));
        }
        // Attraction along each edge, d^2 / k along the unit vector: (x, y) d / k.
        for (const auto& [a, b] : edges) {
            if (a == b || a >= nodes || b >= nodes) continue;
            const double x = points[a]._x - points[b]._x, y = points[a]._y - points[b]._y;
            const double f = std::sqrt(x * x + y * y) / k;
            dx[a] -= x * f;
            dy[a] -= y * f;
            dx[b] += x * f;
            dy[b] += y * f;
        }
        const double temperature = 0.1 * (1.0 - double(step) / iterations);
        for (uint32_t i = 0; i < nodes; ++i) {
            LayoutPoint& p = points[i];
            // The pull to the centre is weaker across a wide frame, so the
            // drawing spreads to the frame's shape.
            const double cx = (p._x - aspect / 2) / aspect, cy = p._y - 0.5;
            const double pull = gravity * std::sqrt(cx * cx + cy * cy) / k;
            const double mx = dx[i] - cx * pull, my = dy[i] - cy * pull;
            const double length = std::sqrt(mx * mx + my * my);
            if (!(length > 0)) continue;
            const double move = std::min(length, temperature) / length;
            p._x += mx * move;
            p._y += my * move;
        }
    }
    fit_frame(points, aspect);
    return points;
}
