#include "mi_workers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

uint32_t mi_worker_count(int32_t requested, uint64_t tasks)
{
    const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const int64_t cap = static_cast<int64_t>(std::min<uint64_t>(tasks, uint64_t{hardware} * 4));
    return static_cast<uint32_t>(std::clamp<int64_t>(requested, 1, std::max<int64_t>(cap, 1)));
}

bool mi_run_workers(const std::function<void()>& work, uint32_t workers, const MiSettings& settings,
                    MiProgress& progress, uint64_t total)
{
    if (settings._progress != nullptr && !settings._progress(settings._context, 0, total)) return false;
    if (workers == 1 && settings._progress == nullptr) {
        work();
        return !progress.stopped();
    }
    std::mutex mutex;
    std::condition_variable finished;
    uint32_t running = 0;
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < workers; ++t) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        try {
            threads.emplace_back([&] {
                work();
                const std::lock_guard<std::mutex> lock(mutex);
                --running;
                finished.notify_all();
            });
        } catch (const std::system_error&) {
            const std::lock_guard<std::mutex> lock(mutex);
            --running;
            break;  // fewer threads than asked for still finish the work
        }
    }
    if (threads.empty()) work();
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
        if (finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) break;
        lock.unlock();
        if (settings._progress != nullptr && !progress.stopped() &&
            !settings._progress(settings._context, progress.done(), total))
            progress.stop();
        lock.lock();
    }
    lock.unlock();
    for (std::thread& thread : threads) thread.join();
    return !progress.stopped();
}
