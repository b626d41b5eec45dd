#include "dpi.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "link_adjacency.h"

namespace {

// Links judged per task: small enough to balance two threads on a graph
// with one huge hub, large enough that re-marking a hub per task is cheap.
constexpr uint32_t kLinksPerTask = 2048;

// Each link is judged from the end with the longer neighbour list (ties: the
// higher index), whose neighbours are marked once for all its links; the
// other end's shorter list is then walked.
struct Ownership {
    std::vector<uint32_t> _order;  // link indices grouped by owner, ascending owners
    std::vector<uint32_t> _owner;  // per position in _order
};

Ownership order_by_owner(std::span<const NetworkLink> links, const LinkAdjacency& graph, uint32_t gene_count)
{
    auto degree = [&](uint32_t g) { return graph._starts[g + 1] - graph._starts[g]; };
    auto owner = [&](const NetworkLink& link) {
        const uint64_t a = degree(link._first), b = degree(link._second);
        return a > b ? link._first : link._second;
    };
    std::vector<uint64_t> starts(uint64_t{gene_count} + 1, 0);
    for (const NetworkLink& link : links) ++starts[owner(link) + 1];
    for (uint32_t g = 0; g < gene_count; ++g) starts[g + 1] += starts[g];
    Ownership owned;
    owned._order.resize(links.size());
    owned._owner.resize(links.size());
    for (uint32_t e = 0; e < links.size(); ++e) {
        const uint32_t v = owner(links[e]);
        const uint64_t at = starts[v]++;
        owned._order[at] = e;
        owned._owner[at] = v;
    }
    return owned;
}

// What one thread holds: the marks of the owner whose links it is judging.
struct Marks {
    std::vector<uint32_t> _stamp;
    std::vector<double> _mi_bits;
    uint32_t _generation = 0;
    uint32_t _gene = UINT32_MAX;
};

void mark_neighbours(const LinkAdjacency& graph, uint32_t v, Marks& marks)
{
    ++marks._generation;
    marks._gene = v;
    for (uint64_t at = graph._starts[v]; at < graph._starts[v + 1]; ++at) {
        const uint32_t k = graph._neighbours[at];
        marks._stamp[k] = marks._generation;
        marks._mi_bits[k] = graph._mi_bits[at];
    }
}

void judge_positions(std::span<const NetworkLink> links, const LinkAdjacency& graph, const Ownership& owned,
                     uint64_t begin, uint64_t end, double tolerance, Marks& marks, std::vector<uint8_t>& keep)
{
    for (uint64_t position = begin; position < end; ++position) {
        const uint32_t e = owned._order[position], v = owned._owner[position];
        if (marks._gene != v) mark_neighbours(graph, v, marks);
        const NetworkLink& link = links[e];
        const uint32_t u = link._first == v ? link._second : link._first;
        const double m = link._mi_bits;
        for (uint64_t at = graph._starts[u]; at < graph._starts[u + 1]; ++at) {
            const uint32_t k = graph._neighbours[at];
            if (marks._stamp[k] == marks._generation &&
                dpi_removes(m, marks._mi_bits[k], graph._mi_bits[at], tolerance)) {
                keep[e] = 0;
                break;
            }
        }
    }
}

}  // namespace

bool dpi_tolerance_valid(double tolerance)
{
    return tolerance >= 0.0 && tolerance < 1.0;
}

bool dpi_filter(std::span<const NetworkLink> links, uint32_t gene_count, double tolerance, int32_t threads,
                DpiResult& result)
{
    result = DpiResult{};
    if (!dpi_tolerance_valid(tolerance) || !links_in_pair_order(links, gene_count)) return false;
    const LinkAdjacency graph = build_link_adjacency(links, gene_count);
    const Ownership owned = order_by_owner(links, graph, gene_count);
    result._keep.assign(links.size(), 1);

    const uint64_t tasks = (links.size() + kLinksPerTask - 1) / kLinksPerTask;
    const uint64_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t workers = std::clamp<uint64_t>(threads < 1 ? 1 : uint64_t(threads), 1,
                                                  std::max<uint64_t>(1, std::min(tasks, hardware * 4)));
    std::atomic<uint64_t> next_task{0};
    // Tasks go by index to whichever thread asks next; each link is judged by
    // exactly one task, from the unchanged list, so any split gives the same
    // flags.
    auto work = [&] {
        Marks marks;
        marks._stamp.assign(gene_count, 0);
        marks._mi_bits.assign(gene_count, 0.0);
        for (uint64_t task; (task = next_task.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
            const uint64_t begin = task * kLinksPerTask;
            judge_positions(links, graph, owned, begin, std::min<uint64_t>(begin + kLinksPerTask, links.size()),
                            tolerance, marks, result._keep);
        }
    };
    std::vector<std::thread> helpers;
    for (uint64_t t = 1; t < workers; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads already started and this one finish the work
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    for (uint8_t keep : result._keep) result._removed += keep == 0;
    return true;
}
