// Data lines filled into records on several threads: the reading thread
// copies lines into batches, workers fill the records (each its own), and the
// notes of the batches are merged in line order, so a load reports exactly
// what a load on one thread reports.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "p_libdata.h"
#include "record_filler.h"
#include "table_lines.h"
#include "value_fields.h"

// Notes the NUL byte that cut the line, with the text of its field.
void note_cut_line(ReadReport& report, uint64_t number, const Line& line);

class RecordBatches {
public:
    static constexpr uint32_t kNoRecord = UINT32_MAX;

    // Fills records[...] of ncols values sharing colnames, on `threads`
    // threads counting the caller's, which fills batches too when the
    // workers fall behind. Each record is started (its blocks allocated)
    // where it is filled, or in add() when the address space is limited;
    // records may be left unstarted in any order when filling fails.
    // The records take their values and masks from `arrays`.
    RecordBatches(uint32_t threads, uint32_t ncols, char** colnames, ValueScanner scanner, GeneTable records,
                  RecordArrays* arrays);
    // Waits for the batches still queued (their records are filled).
    ~RecordBatches();
    RecordBatches(const RecordBatches&) = delete;
    RecordBatches& operator=(const RecordBatches&) = delete;

    // Queues a line read as `line` (of a reader whose lines may hold NUL
    // bytes when may_hold_nul) for record `record`, or kNoRecord for a line
    // only noted when a NUL byte cut it.
    void add(const Line& line, bool may_hold_nul, uint64_t number, uint32_t record);
    // Waits for every line and adds their notes to report, in line order.
    // Rethrows what a worker threw (std::bad_alloc).
    void finish(ReadReport& report);

private:
    struct Item {
        uint64_t offset;  // of the raw line in the batch's text
        uint64_t length;
        uint64_t number;
        uint32_t record;
        bool may_hold_nul;
    };
    struct Batch {
        std::vector<char> text;
        std::vector<Item> items;
        ReadReport* report;
    };

    void submit();
    void fill(Batch& batch, RecordFiller& filler);
    void work(RecordFiller& filler);
    bool take_and_fill(std::unique_lock<std::mutex>& lock, RecordFiller& filler);
    void drain();

    GeneTable records_;
    ReadReport unused_;  // where the fillers note before their first batch
    // One filler a thread, made on this one: the workers allocate nothing
    // (a thread's first allocation can cost it an arena of its own, which
    // a run close to its memory limit cannot spare).
    std::vector<std::unique_ptr<RecordFiller>> fillers_;
    uint32_t most_queued_;
    bool fillers_allocate_ = false;  // records started on the filling threads, not in add()
    std::unique_ptr<Batch> open_;
    std::deque<ReadReport> reports_;  // one a batch, in line order
    std::mutex mutex_;
    std::condition_variable queued_;  // a batch queued, or closing
    std::condition_variable done_;    // a batch filled
    std::deque<std::unique_ptr<Batch>> queue_;
    // Filled batches kept for reuse: a new batch's text would take fresh
    // pages, each a page fault on the reading thread.
    std::vector<std::unique_ptr<Batch>> spare_;
    uint32_t busy_ = 0;
    bool closing_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> workers_;
};
