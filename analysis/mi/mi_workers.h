// Runs the scoring on worker threads while the calling thread reports
// progress and passes on a request to stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "p_libadvdata.h"

// What the workers share: the pairs done and whether to stop.
class MiProgress {
public:
    void add(uint64_t pairs) { done_.fetch_add(pairs, std::memory_order_relaxed); }
    uint64_t done() const { return done_.load(std::memory_order_relaxed); }
    void stop() { stop_.store(true, std::memory_order_relaxed); }
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> done_{0};
    std::atomic<bool> stop_{false};
};

// How many workers to start for `requested` threads and `tasks` tasks: at
// least one, at most the tasks and a few per hardware thread.
uint32_t mi_worker_count(int32_t requested, uint64_t tasks);

// Runs work() on `workers` threads (on the calling thread alone when that is
// one and there is no progress callback). The calling thread calls the
// settings' progress callback about ten times a second with progress.done()
// of `total`, and stops the workers through progress.stop() when it returns
// false; work() must return soon after progress.stopped(). Returns false when
// stopped.
bool mi_run_workers(const std::function<void()>& work, uint32_t workers, const MiSettings& settings,
                    MiProgress& progress, uint64_t total);

// Pairs (j, i) with j in rows [first, first + count) and j < i < n.
inline uint64_t mi_rows_pairs(uint32_t n, uint32_t first, uint32_t count)
{
    if (first >= n) return 0;
    if (count > n - first) count = n - first;
    // Row j has n - 1 - j pairs.
    return uint64_t{count} * (n - 1 - first) - uint64_t{count} * (count - 1) / 2;
}
