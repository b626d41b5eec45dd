// The gene-range scorer: rows of the prepared table scored a block at a time
// into scratch rows, their listed links handed on in the pair list's order.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "always_assert.h"
#include "binned_table.h"
#include "mi_dispatch.h"
#include "mi_entry_points.h"
#include "mi_prepare.h"
#include "mi_run_rules.h"
#include "mi_workers.h"
#include "p_liblinks.h"

#define REQUIRE(expression) ALWAYS_ASSERT_TEXT("p_libadvdata", expression, #expression)

namespace {

// Hands the blocks' links to the sink in block order, whichever worker
// finishes a block first, and holds workers back that run too far ahead.
class OrderedLinks {
public:
    OrderedLinks(MiLinkSink sink, void* context, uint32_t window, MiProgress& progress)
        : sink_(sink), context_(context), window_(window), progress_(progress) {}

    // Waits until block b may be scored; false when the run stops first.
    bool admit(uint32_t b)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        moved_.wait(lock, [&] { return b < next_ + window_ || progress_.stopped(); });
        return !progress_.stopped();
    }

    // Takes block b's links; the worker that brings the next block in order
    // hands on every block that is ready, one sink call at a time.
    void deliver(uint32_t b, std::vector<MiLink>&& links)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.emplace(b, std::move(links));
        if (emitting_) return;
        emitting_ = true;
        for (auto at = ready_.find(next_); at != ready_.end(); at = ready_.find(next_)) {
            std::vector<MiLink> block = std::move(at->second);
            ready_.erase(at);
            lock.unlock();
            const bool go_on = progress_.stopped() || block.empty() || sink_(context_, block.data(), block.size());
            lock.lock();
            if (!go_on) {
                sink_stopped_ = true;
                progress_.stop();
            }
            ++next_;
            moved_.notify_all();
        }
        emitting_ = false;
    }

    void wake_all()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        moved_.notify_all();
    }

    bool sink_stopped() const { return sink_stopped_; }

private:
    MiLinkSink sink_;
    void* context_;
    const uint32_t window_;
    MiProgress& progress_;
    std::mutex mutex_;
    std::condition_variable moved_;
    std::map<uint32_t, std::vector<MiLink>> ready_;
    uint32_t next_ = 0;
    bool emitting_ = false;
    bool sink_stopped_ = false;
};

// Appends row j's listed links: linked, with a nonzero cell, in gene order.
void list_row(uint32_t j, uint32_t n, const MiRowOut& out, std::vector<MiLink>& links)
{
    const uint32_t words = (n + 63) / 64;
    for (uint32_t w = (j + 1) / 64; w < words; ++w)
        for (uint64_t word = out.links[w]; word != 0; word &= word - 1) {
            const uint32_t i = w * 64 + static_cast<uint32_t>(__builtin_ctzll(word));
            if (out.upper[i] != 0) links.push_back(MiLink{j, i, out.upper[i]});
        }
}

// score_mi_links on a prepared form of the table.
bool score_prepared(const MiPreparedTable& prepared, float threshold, uint32_t first, uint32_t last,
                    const MiSettings& settings, MiLinkSink sink, void* context, MiKernelChoice kernel_choice,
                    std::atomic<uint64_t>* passed_over)
{
    MiRun run = prepared.run();
    run.passed_over = passed_over;
    const uint32_t n = run.n;
    mi_set_link_rule(run, threshold);
    run.skip_unlisted = true;
    const uint32_t step = kMiRowsPerBlock, kernel_rows = mi_rows_per_task(run.words);
    const uint32_t blocks = (last - first + step - 1) / step;
    const uint32_t workers = mi_worker_count(settings._threads, blocks);
    const MiRowKernel kernel = mi_row_kernel(kernel_choice);
    const uint32_t words = (n + 63) / 64;
    MiProgress progress;
    OrderedLinks ordered(sink, context, 4 * workers + 4, progress);  // the window mi_links_bytes counts
    std::atomic<uint32_t> next{0};
    auto work = [&] {
        std::vector<int8_t> upper(uint64_t{step} * n);
        std::vector<uint64_t> link_bits(uint64_t{step} * words);
        MiScratchRoom room(run, kernel_rows);
        const MiRowScratch scratch = room.scratch();
        MiRowOut out[kMiRowsPerBlock];
        while (!progress.stopped()) {
            const uint32_t b = next.fetch_add(1, std::memory_order_relaxed);
            if (b >= blocks || !ordered.admit(b)) break;
            const uint32_t row = first + b * step;
            const uint32_t count = std::min(step, last - row);
            std::fill(link_bits.begin(), link_bits.end(), 0);
            for (uint32_t r = 0; r < count; ++r)
                out[r] = MiRowOut{upper.data() + uint64_t{r} * n, link_bits.data() + uint64_t{r} * words};
            for (uint32_t r = 0; r < count; r += kernel_rows)
                kernel(run, row + r, std::min(kernel_rows, count - r), out + r, scratch);
            std::vector<MiLink> links;
            for (uint32_t r = 0; r < count; ++r) list_row(row + r, n, out[r], links);
            ordered.deliver(b, std::move(links));
            progress.add(mi_rows_pairs(n, row, count));
        }
        ordered.wake_all();
    };
    const bool complete = mi_run_workers(work, workers, settings, progress, mi_pair_count(n, first, last));
    return complete && !ordered.sink_stopped();
}

}  // namespace

uint64_t mi_pair_count(uint32_t n, uint32_t first, uint32_t last)
{
    if (last > n) last = n;
    return first < last ? mi_rows_pairs(n, first, last - first) : 0;
}

uint64_t mi_links_bytes(const BinnedTable* table, int32_t threads)
{
    REQUIRE(NULL != table);
    const uint64_t n = table->n, step = kMiRowsPerBlock, kernel_rows = mi_rows_per_task((table->N + 63) / 64);
    const uint64_t workers = mi_worker_count(threads, (n + step - 1) / step);
    const uint64_t scratch = step * (n + (n + 63) / 64 * 8) + kernel_rows * (table->N + (table->N + 63) / 64 * 8);
    // Blocks waiting for their turn hold at most a row's worth of links a row.
    const uint64_t waiting = (4 * workers + 4) * step * n * sizeof(MiLink);
    return MiPreparedTable::expected_bytes(*table) + workers * scratch + waiting;
}

bool score_mi_links(const BinnedTable* table, const float& threshold, uint32_t first, uint32_t last,
                    const MiSettings& settings, MiLinkSink sink, void* context)
{
    REQUIRE(NULL != table);
    REQUIRE(NULL != sink);
    return mi_score_links(*table, threshold, first, last, settings, sink, context, MiEngineChoice{});
}

bool mi_score_links(const BinnedTable& table, float threshold, uint32_t first, uint32_t last,
                    const MiSettings& settings, MiLinkSink sink, void* context, const MiEngineChoice& choice,
                    std::atomic<uint64_t>* passed_over)
{
    const uint32_t n = table.n;
    // Row n - 1 has no pairs.
    last = std::min(last, n > 0 ? n - 1 : 0);
    if (first >= last) return settings._progress == nullptr || settings._progress(settings._context, 0, 0);
    // Only the cheapest forms are kept with the table, for every later call.
    if (choice.forms == MiGeneForms::Cheapest)
        return score_prepared(table.prepared_for_links(settings._threads), threshold, first, last, settings, sink,
                              context, choice.kernel, passed_over);
    const MiPreparedTable prepared(table, MiPrepareFor::Links, choice.forms, settings._threads);
    return score_prepared(prepared, threshold, first, last, settings, sink, context, choice.kernel, passed_over);
}

namespace {

bool gather(void* context, const MiLink* links, size_t count)
{
    MiLinkArrays& arrays = *static_cast<MiLinkArrays*>(context);
    for (size_t k = 0; k < count; ++k) {
        arrays._first.push_back(links[k]._first);
        arrays._second.push_back(links[k]._second);
        arrays._score.push_back(links[k]._score);
    }
    return true;
}

}  // namespace

bool collect_mi_links(const BinnedTable* table, const float& threshold, uint32_t first, uint32_t last,
                      const MiSettings& settings, MiLinkArrays* links)
{
    REQUIRE(NULL != links);
    return score_mi_links(table, threshold, first, last, settings, gather, links);
}
