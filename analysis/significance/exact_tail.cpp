#include "exact_tail.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "always_assert.h"
#include "portable_math.h"
#include "table_walk.h"

uint64_t margin_state_space(const GeneMargin& margin)
{
    uint64_t states = 1;
    for (uint32_t r = 1; r < margin.k; ++r) {
        const uint64_t radix = uint64_t{margin.counts[r]} + 1;
        if (states > (uint64_t{1} << 63) / radix) return uint64_t{1} << 63;
        states *= radix;
    }
    return states;
}

namespace {

struct Node {
    BinCounts left;  // the row sums not yet filled
    uint64_t key;
    CellSumBounds rest;  // what the unfilled cells can add
};

struct End {
    int64_t sum;  // what the last two columns' cells add
    double p;     // its probability, then the tail from it up
};

struct Item {
    uint32_t node;
    int64_t sum;  // sum of J log2 J over the cells filled so far
    double p;     // probability of the columns filled so far
};

// The nodes of one stage, found by key (open addressing).
class NodeIndex {
public:
    void clear(size_t expected)
    {
        size_t size = 64;
        while (size < 2 * expected) size *= 2;
        slots_.assign(size, kEmpty);
    }
    // The slot of `key`: its node, or kEmpty where it would go.
    uint32_t& find(uint64_t key, const std::vector<Node>& nodes)
    {
        const size_t mask = slots_.size() - 1;
        size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;
        while (slots_[i] != kEmpty && nodes[slots_[i]].key != key) i = (i + 1) & mask;
        return slots_[i];
    }
    // Adds node n (whose key is absent).
    void add(uint32_t n, const std::vector<Node>& nodes)
    {
        find(nodes[n].key, nodes) = n;
        if (2 * nodes.size() > slots_.size()) {
            slots_.assign(slots_.size() * 2, kEmpty);
            for (uint32_t m = 0; m < nodes.size(); ++m) find(nodes[m].key, nodes) = m;
        }
    }
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

private:
    std::vector<uint32_t> slots_;
};

// What a walk works in, kept per thread: the bulk pass walks millions of
// small tables, whose cost would otherwise be mostly allocation.
struct WalkBuffers {
    std::vector<Node> nodes, next_nodes;
    std::vector<Item> items, next_items;
    std::vector<End> ends;
    std::vector<uint32_t> start;
    NodeIndex index;
};

WalkBuffers& walk_buffers()
{
    thread_local WalkBuffers buffers;
    return buffers;
}

class Walk {
public:
    Walk(const TableWalk& walk, uint64_t budget, double stop, WalkBuffers& buffers)
        : walk_(walk), budget_(budget), stop_(stop), nodes_(buffers.nodes), next_nodes_(buffers.next_nodes),
          items_(buffers.items), next_items_(buffers.next_items), ends_(buffers.ends), start_(buffers.start),
          index_(buffers.index)
    {
        nodes_.clear();
        next_nodes_.clear();
        items_.clear();
        next_items_.clear();
        nodes_.push_back({walk.rows, walk_key(walk, walk.rows), remaining_bounds(walk, walk.rows, 0)});
    }

    ExactTail run()
    {
        if (nodes_[0].rest.least >= walk_.need) return {true, false, 0.0, 0};
        items_.assign(1, Item{0, 0, 1.0});
        for (uint32_t c = 0; c + 1 < walk_.kc && !items_.empty(); ++c) {
            if (c + 2 == walk_.kc) {
                if (!finish(c)) return cut_short();
                break;
            }
            next_nodes_.clear();
            index_.clear(nodes_.size() * 4);
            next_items_.clear();
            size_t from = 0;
            while (from < items_.size()) {
                size_t to = from;
                while (to < items_.size() && items_[to].node == items_[from].node) ++to;
                if (!extend(c, from, to)) return cut_short();
                from = to;
            }
            gather();
            if (work_ > budget_) return cut_short();
            nodes_.swap(next_nodes_);
        }
        return {true, false, p_ > 0.0 ? std::min(0.0, log2_portable(p_)) : -1100.0, work_};
    }

private:
    // Whether the walk may go on: within its budget, its tail not yet past
    // the stop level.
    bool going() const { return work_ <= budget_ && !(p_ > stop_); }

    ExactTail cut_short() const
    {
        if (p_ > stop_) return {false, true, std::min(0.0, log2_portable(p_)), work_};
        return {false, false, 0.0, work_};
    }

    // Every way column c can be filled from node items_[from].node, applied
    // to each of that node's partial tables: counted when every completion
    // reaches the need, kept when some can, dropped otherwise.
    bool extend(uint32_t c, size_t from, size_t to)
    {
        const Node node = nodes_[items_[from].node];
        return for_each_column_share(walk_, node.left, node.key, c,
                                     [&](const uint32_t* share, int64_t sum, int64_t log2_p, uint64_t child_key) {
            uint32_t child = index_.find(child_key, next_nodes_);
            if (child == NodeIndex::kEmpty) {
                BinCounts left = node.left;
                for (uint32_t r = 0; r < walk_.kr; ++r) left[r] -= share[r];
                child = static_cast<uint32_t>(next_nodes_.size());
                next_nodes_.push_back({left, child_key, remaining_bounds(walk_, left, c + 1)});
                index_.add(child, next_nodes_);
                work_ += walk_.kr * (walk_.kc - c);  // what the bounds cost
            }
            const CellSumBounds rest = next_nodes_[child].rest;
            const double p_column = exp2_fixed(log2_p);
            for (size_t i = from; i < to; ++i) {
                const int64_t total = items_[i].sum + sum;
                if (total + rest.least >= walk_.need)
                    p_ += items_[i].p * p_column;
                else if (total + rest.most >= walk_.need)
                    next_items_.push_back({child, total, items_[i].p * p_column});
            }
            work_ += 1 + (to - from);
            return going();
        });
    }

    // The last two columns at once: per node, the distribution of what their
    // cells add (one column free, the last forced), sorted, so that each
    // partial table finds its tail by a binary search instead of meeting
    // every way of filling the column.
    bool finish(uint32_t c)
    {
        size_t from = 0;
        while (from < items_.size()) {
            size_t to = from;
            while (to < items_.size() && items_[to].node == items_[from].node) ++to;
            const Node& node = nodes_[items_[from].node];
            ends_.clear();
            const bool going = for_each_column_share(walk_, node.left, node.key, c,
                                                     [&](const uint32_t* share, int64_t sum, int64_t log2_p, uint64_t) {
                for (uint32_t r = 0; r < walk_.kr; ++r) sum += walk_.F[node.left[r] - share[r]];
                ends_.push_back({sum, exp2_fixed(log2_p)});
                return ++work_ <= budget_;
            });
            if (!going) return false;
            if (ends_.empty()) {
                from = to;
                continue;
            }
            std::sort(ends_.begin(), ends_.end(), [](const End& x, const End& y) { return x.sum < y.sum; });
            // Tail sums from the largest down, so each is added in one order.
            for (size_t i = ends_.size() - 1; i-- > 0;) ends_[i].p += ends_[i + 1].p;
            for (size_t i = from; i < to; ++i) {
                const int64_t short_of = walk_.need - items_[i].sum;
                const auto first = std::lower_bound(ends_.begin(), ends_.end(), short_of,
                                                    [](const End& x, int64_t value) { return x.sum < value; });
                if (first != ends_.end()) p_ += items_[i].p * first->p;
            }
            if (p_ > stop_) return false;
            // The sort and the searches, in steps of about the same cost.
            uint64_t log_ends = 1;
            while ((uint64_t{1} << log_ends) < ends_.size()) ++log_ends;
            work_ += (ends_.size() + (to - from)) * (log_ends - 1);
            if (work_ > budget_) return false;
            from = to;
        }
        return true;
    }

    // The next stage's items grouped by node (in the order the nodes were
    // made) and sorted by sum, equal sums merged.
    void gather()
    {
        start_.assign(next_nodes_.size() + 1, 0);
        for (const Item& item : next_items_) ++start_[item.node + 1];
        for (size_t n = 0; n < next_nodes_.size(); ++n) start_[n + 1] += start_[n];
        items_.resize(next_items_.size());
        for (const Item& item : next_items_) items_[start_[item.node]++] = item;
        size_t out = 0, from = 0;
        while (from < items_.size()) {
            size_t to = from;
            while (to < items_.size() && items_[to].node == items_[from].node) ++to;
            std::sort(items_.begin() + from, items_.begin() + to,
                      [](const Item& x, const Item& y) { return x.sum < y.sum; });
            for (size_t i = from; i < to; ++i) {
                if (out > 0 && items_[out - 1].node == items_[i].node && items_[out - 1].sum == items_[i].sum)
                    items_[out - 1].p += items_[i].p;
                else
                    items_[out++] = items_[i];
            }
            from = to;
        }
        items_.resize(out);
        // The grouping pass and the sorts, in steps of about the same cost.
        uint64_t log_items = 1;
        while ((uint64_t{1} << log_items) < next_items_.size() / (next_nodes_.size() + 1) + 1) ++log_items;
        work_ += next_items_.size() * log_items;
    }

    const TableWalk& walk_;
    uint64_t budget_;
    double stop_;  // the tail past which the walk ends early (infinity: never)
    uint64_t work_ = 0;
    double p_ = 0.0;
    std::vector<Node>&nodes_, &next_nodes_;
    std::vector<Item>&items_, &next_items_;
    std::vector<End>& ends_;
    std::vector<uint32_t>& start_;
    NodeIndex& index_;
};

}  // namespace

ExactTail exact_tail_until(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T_obs,
                           uint64_t budget, double log2_stop)
{
    const uint64_t N = margin_total(a);
    ALWAYS_ASSERT("exact_tail", N == margin_total(b) && N <= tables.N);
    if (a.k <= 1 || b.k <= 1) return {true, false, T_obs <= 0 ? 0.0 : -1100.0, 0};
    TableWalk walk;
    if (!make_table_walk(tables, a, b, T_obs, walk)) return {false, false, 0.0, 0};
    const double stop = log2_stop >= 0.0 ? std::numeric_limits<double>::infinity() : exp2_portable(log2_stop);
    return Walk(walk, budget, stop, walk_buffers()).run();
}

ExactTail exact_tail(const SignificanceTables& tables, const GeneMargin& a, const GeneMargin& b, int64_t T_obs,
                     uint64_t budget)
{
    return exact_tail_until(tables, a, b, T_obs, budget, 0.0);
}
