#include "tail_bracket.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "always_assert.h"
#include "portable_math.h"
#include "table_walk.h"

namespace {

int64_t floor_div(int64_t x, int64_t d) { return x >= 0 ? x / d : -((-x + d - 1) / d); }
int64_t ceil_div(int64_t x, int64_t d) { return -floor_div(-x, d); }

struct Node {
    BinCounts left;
    uint64_t key;
    CellSumBounds rest;
    int64_t lo = 0, hi = 0;  // grid steps kept: lo <= g < hi
    int64_t first = 0, last = -1;  // the steps that hold any probability
    size_t offset = 0;       // where its probabilities sit in the stage's buffer
};

// One bound: partial sums held as grid steps, each column's sum rounded up
// (or down) to whole steps before it is added.
class GridWalk {
public:
    GridWalk(const TableWalk& walk, int64_t grid, bool up, uint64_t max_cells)
        : walk_(walk), grid_(grid), up_(up), max_cells_(max_cells)
    {
    }

    bool run(double& p, uint64_t& work)
    {
        std::vector<Node> nodes;
        std::vector<double> buffer;
        add_node(walk_.rows, walk_key(walk_, walk_.rows), 0, nodes, buffer);
        if (nodes[0].rest.least >= walk_.need) {
            p = 1.0;
            return true;
        }
        if (nodes[0].lo > 0 || nodes[0].hi <= 0) {
            p = 0.0;
            return true;
        }
        buffer[nodes[0].offset - nodes[0].lo] = 1.0;
        nodes[0].first = nodes[0].last = 0;
        for (uint32_t c = 0; c + 1 < walk_.kc; ++c) {
            std::vector<Node> next;
            std::vector<double> next_buffer;
            std::unordered_map<uint64_t, uint32_t> index;
            for (const Node& node : nodes) {
                const bool going = for_each_column_share(
                    walk_, node.left, node.key, c, [&](const uint32_t* share, int64_t sum, int64_t log2_p, uint64_t key) {
                        auto found = index.find(key);
                        uint32_t child;
                        if (found == index.end()) {
                            BinCounts left = node.left;
                            for (uint32_t r = 0; r < walk_.kr; ++r) left[r] -= share[r];
                            child = static_cast<uint32_t>(next.size());
                            add_node(left, key, c + 1, next, next_buffer);
                            index.emplace(key, child);
                        } else {
                            child = found->second;
                        }
                        Node& to = next[child];
                        const int64_t step = up_ ? ceil_div(sum, grid_) : floor_div(sum, grid_);
                        const double p_column = exp2_fixed(log2_p);
                        for (int64_t g = node.first; g <= node.last; ++g) {
                            const double q = buffer[node.offset + (g - node.lo)];
                            if (q == 0.0) continue;
                            const int64_t h = g + step;
                            if (h >= to.hi) {
                                p_ += q * p_column;
                            } else if (h >= to.lo) {
                                next_buffer[to.offset + (h - to.lo)] += q * p_column;
                                to.first = to.last < to.first ? h : std::min(to.first, h);
                                to.last = std::max(to.last, h);
                            }
                        }
                        work_ += 1 + static_cast<uint64_t>(node.last + 1 - node.first);
                        return next_buffer.size() <= max_cells_;
                    });
                if (!going) return false;
            }
            nodes.swap(next);
            buffer.swap(next_buffer);
        }
        p = p_;
        work = work_;
        return true;
    }

private:
    void add_node(const BinCounts& left, uint64_t key, uint32_t c, std::vector<Node>& nodes,
                  std::vector<double>& buffer) const
    {
        Node node{left, key, remaining_bounds(walk_, left, c)};
        node.first = 0;
        node.last = -1;
        node.lo = std::max<int64_t>(0, ceil_div(walk_.need - node.rest.most, grid_));
        node.hi = std::max(node.lo, ceil_div(walk_.need - node.rest.least, grid_));
        node.offset = buffer.size();
        buffer.resize(buffer.size() + static_cast<size_t>(node.hi - node.lo), 0.0);
        nodes.push_back(node);
    }

    const TableWalk& walk_;
    int64_t grid_;
    bool up_;
    uint64_t max_cells_;
    double p_ = 0.0;
    uint64_t work_ = 0;
};

}  // namespace

TailBracket bracket_tail(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T_obs,
                         int64_t grid, uint64_t max_cells)
{
    ALWAYS_ASSERT("tail_bracket", grid >= 1 && margin_total(a) == margin_total(b) && margin_total(a) <= tables.N);
    TailBracket bracket;
    if (a.k <= 1 || b.k <= 1) {
        bracket.complete = true;
        bracket.log2_lower = bracket.log2_upper = T_obs <= 0 ? 0.0 : -1100.0;
        return bracket;
    }
    TableWalk walk;
    if (!make_table_walk(tables, a, b, T_obs, walk)) return bracket;
    double lower = 0.0, upper = 0.0;
    uint64_t work_lower = 0, work_upper = 0;
    if (!GridWalk(walk, grid, false, max_cells).run(lower, work_lower)) return bracket;
    if (!GridWalk(walk, grid, true, max_cells).run(upper, work_upper)) return bracket;
    bracket.complete = true;
    bracket.log2_lower = lower > 0.0 ? std::min(0.0, log2_portable(lower)) : -1100.0;
    bracket.log2_upper = upper > 0.0 ? std::min(0.0, log2_portable(upper)) : -1100.0;
    bracket.work = work_lower + work_upper;
    return bracket;
}
