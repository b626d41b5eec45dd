// Batches of whole lines handed from the thread that reads a file to
// workers: the reading thread fills a batch while the workers parse earlier
// ones, and parses one itself when they fall behind. Batches are made up
// front and reused, so the workers allocate nothing.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Lines with their LFs in text[0, length), followed by `padding` readable
// bytes; index counts batches from 0 in file order.
struct LineBatch {
    std::vector<char> text;
    size_t length = 0;
    uint64_t index = 0;
};

// Runs a pass: take(batch) appends the next lines to batch.text, empty when
// called, and readies the batch's other room (false at the end);
// work(batch, slot) parses a batch on the thread with slot number `slot`
// (0 this thread, 1 to workers the others). Batches are taken in order and
// handed out in order. Rethrows what a worker threw.
template <class Batch, class Take, class Work>
void run_line_batches(uint32_t workers, size_t padding, std::vector<std::unique_ptr<Batch>>& batches, Take take,
                      Work work)
{
    std::mutex mutex;
    std::condition_variable queued, freed;
    std::deque<Batch*> queue, spare;
    for (auto& batch : batches) spare.push_back(batch.get());
    bool closing = false;
    std::exception_ptr error;
    auto parse = [&](Batch* batch, uint32_t slot) {
        try {
            work(*batch, slot);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (error == nullptr) error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        spare.push_back(batch);
        freed.notify_one();
    };
    auto serve = [&](uint32_t slot) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            queued.wait(lock, [&] { return !queue.empty() || closing; });
            if (queue.empty()) return;
            Batch* batch = queue.front();
            queue.pop_front();
            lock.unlock();
            parse(batch, slot);
            lock.lock();
        }
    };
    auto close = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        closing = true;
        queued.notify_all();
    };
    // Closes the queue and joins the workers however the reading ends.
    struct Workers {
        std::vector<std::thread> threads;
        decltype(close)& close_queue;
        void join()
        {
            close_queue();
            for (std::thread& thread : threads) thread.join();
            threads.clear();
        }
        ~Workers() { join(); }
    } others{{}, close};
    for (uint32_t w = 0; w < workers; ++w) others.threads.emplace_back(serve, w + 1);
    for (uint64_t index = 0;; ++index) {
        Batch* batch = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Behind: parse the oldest queued batch here rather than wait.
            while (spare.empty() && !queue.empty()) {
                Batch* oldest = queue.front();
                queue.pop_front();
                lock.unlock();
                parse(oldest, 0);
                lock.lock();
            }
            freed.wait(lock, [&] { return !spare.empty(); });
            batch = spare.front();
            spare.pop_front();
        }
        batch->text.clear();
        if (!take(*batch)) {
            const std::lock_guard<std::mutex> lock(mutex);
            spare.push_back(batch);
            break;
        }
        batch->length = batch->text.size();
        batch->text.resize(batch->length + padding, '\0');
        batch->index = index;
        const std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(batch);
        queued.notify_one();
    }
    close();
    serve(0);
    others.join();
    if (error != nullptr) std::rethrow_exception(error);
}
