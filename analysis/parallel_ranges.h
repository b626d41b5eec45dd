// Work over an index range shared by a few threads, in slices taken in turn.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Calls work(first, last) over slices of [0, count) of `slice` indices each
// (the last shorter) on up to `threads` threads, the calling thread one of
// them. Returns once every slice is done; rethrows the first exception a
// slice threw (the other slices still run). Slices that allocate nothing
// suit it best: a thread's first allocation can cost it an arena of its own.
template <typename Work>
void for_each_slice(int32_t threads, uint64_t count, uint64_t slice, const Work& work)
{
    const uint64_t slices = (count + slice - 1) / slice;
    // No more threads than the processors run at once: this is short work.
    const uint64_t processors = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t wanted = std::min<uint64_t>(threads > 1 ? static_cast<uint64_t>(threads) : 1, processors);
    const uint64_t helpers = std::min<uint64_t>(wanted - 1, slices > 0 ? slices - 1 : 0);
    std::atomic<uint64_t> next{0};
    std::exception_ptr error;
    std::mutex error_mutex;
    auto run = [&] {
        for (uint64_t s = next.fetch_add(1); s < slices; s = next.fetch_add(1)) {
            try {
                work(s * slice, std::min(count, (s + 1) * slice));
            } catch (...) {
                const std::lock_guard<std::mutex> lock(error_mutex);
                if (error == nullptr) error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> others;
    others.reserve(helpers);
    // A thread that cannot be started (no room for its stack) leaves its
    // share to the others.
    try {
        for (uint64_t t = 0; t < helpers; ++t) others.emplace_back(run);
    } catch (const std::system_error&) {
    }
    run();
    for (std::thread& other : others) other.join();
    if (error != nullptr) std::rethrow_exception(error);
}
