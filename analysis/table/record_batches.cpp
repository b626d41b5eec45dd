#include "record_batches.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "record_filler.h"
#include "table_load.h"

namespace {

bool address_space_limited()
{
    struct rlimit limit;
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Text a batch takes before it is queued: large enough that the queue's
// locking is lost in the filling, small enough that both threads start soon.
constexpr size_t kBatchText = size_t{64} << 10;

}  // namespace

void note_cut_line(ReadReport& report, uint64_t number, const Line& line)
{
    char* start = line.nul;
    while (start > line.begin && start[-1] != '\t') --start;
    const char* raw_end = line.raw + line.raw_length;
    const char* end = static_cast<const char*>(std::memchr(line.nul, '\t', static_cast<size_t>(raw_end - line.nul)));
    if (end == nullptr) end = raw_end;
    note_nul_byte(report, number, nul_column(line), start, static_cast<size_t>(end - start));
}

RecordBatches::RecordBatches(uint32_t threads, uint32_t ncols, char** colnames, ValueScanner scanner,
                             GeneTable records, RecordArrays* arrays)
    : records_(records)
{
    // Filling is short work: no more workers than processors to run them,
    // and two batches waiting for each thread.
    const uint32_t processors = std::max(1u, std::thread::hardware_concurrency());
    const uint32_t fillers = std::max(1u, std::min(threads, processors));
    most_queued_ = 2 * fillers;
    // The records' blocks are allocated where they are filled, off the
    // reading thread, unless the address space is limited: a thread's first
    // allocation takes it an arena of its own, whose reserve such a run may
    // not have.
    fillers_allocate_ = fillers > 1 && !address_space_limited();
    // Every batch there can be at once: the open one, the queued ones and
    // one being filled on each thread.
    spare_.reserve(1 + most_queued_ + fillers);
    for (uint32_t t = 0; t < fillers; ++t) {
        fillers_.push_back(std::make_unique<RecordFiller>(ncols, colnames, unused_, scanner));
        fillers_.back()->place_in(arrays, records);
    }
    // A worker that cannot be started (no room for its stack) leaves the
    // batches to the others and to this thread.
    try {
        for (uint32_t t = 1; t < fillers; ++t) workers_.emplace_back([this, t] { work(*fillers_[t]); });
    } catch (const std::system_error&) {
    }
}

RecordBatches::~RecordBatches()
{
    try {
        drain();
    } catch (...) {
        // The load fails anyway; the records filled stay for the caller to free.
    }
}

void RecordBatches::add(const Line& line, bool may_hold_nul, uint64_t number, uint32_t record)
{
    if (open_ == nullptr) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!spare_.empty()) {
                open_ = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (open_ == nullptr) open_ = std::make_unique<Batch>();
        open_->text.clear();
        open_->items.clear();
        open_->text.reserve(kBatchText + line.raw_length + kRecordReadAhead + 1);
    }
    std::vector<char>& text = open_->text;
    const uint64_t offset = text.size();
    text.insert(text.end(), line.raw, line.raw + line.raw_length);
    // The byte after the line and the read-ahead the filler may touch.
    text.resize(text.size() + 1 + kRecordReadAhead, '\0');
    if (record != kNoRecord && !fillers_allocate_) fillers_[0]->start(records_[record], line);
    open_->items.push_back(Item{offset, line.raw_length, number, record, may_hold_nul});
    if (text.size() >= kBatchText) submit();
}

void RecordBatches::submit()
{
    if (open_ == nullptr) return;
    std::unique_lock<std::mutex> lock(mutex_);
    reports_.emplace_back();
    open_->report = &reports_.back();
    // The reading thread fills a batch itself rather than queue too many.
    while (queue_.size() >= most_queued_ && take_and_fill(lock, *fillers_[0])) {
    }
    queue_.push_back(std::move(open_));
    lock.unlock();
    queued_.notify_one();
}

bool RecordBatches::take_and_fill(std::unique_lock<std::mutex>& lock, RecordFiller& filler)
{
    if (queue_.empty()) return false;
    std::unique_ptr<Batch> batch = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    try {
        fill(*batch, filler);
    } catch (...) {
        lock.lock();
        if (error_ == nullptr) error_ = std::current_exception();
        --busy_;
        done_.notify_all();
        return true;
    }
    lock.lock();
    spare_.push_back(std::move(batch));
    --busy_;
    done_.notify_all();
    return true;
}

void RecordBatches::fill(Batch& batch, RecordFiller& filler)
{
    ReadReport& report = *batch.report;
    filler.report_to(report);
    for (const Item& item : batch.items) {
        const Line line = trimmed(batch.text.data() + item.offset, item.length, item.may_hold_nul);
        if (item.record != kNoRecord) {
            if (fillers_allocate_) filler.start(records_[item.record], line);
            filler.fill_values(records_[item.record], line, item.number, line.nul != nullptr ? nul_column(line) : 0);
        }
        // After the line's own odd values, which stand before its NUL byte.
        if (line.nul != nullptr && line.begin != line.end) note_cut_line(report, item.number, line);
    }
}

void RecordBatches::work(RecordFiller& filler)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (!take_and_fill(lock, filler) && closing_) return;
    }
}

void RecordBatches::drain()
{
    if (closing_) return;
    submit();
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    queued_.notify_all();
    while (take_and_fill(lock, *fillers_[0])) {
    }
    done_.wait(lock, [this] { return busy_ == 0; });
    lock.unlock();
    for (std::thread& worker : workers_) worker.join();
}

void RecordBatches::finish(ReadReport& report)
{
    drain();
    for (const ReadReport& batch : reports_) merge_batch_notes(report, batch);
    if (error_ != nullptr) std::rethrow_exception(error_);
}
