#include "mtx_threaded_passes.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>

#include "line_batch_pipeline.h"
#include "parallel_ranges.h"

using namespace mtx_pass;

namespace {

// Threads that parse besides this one, which also inflates.
uint32_t parsing_workers(uint32_t threads)
{
    const uint32_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::min(threads, processors) - 1;
}

// Calls on_line(line, length) for each line of the batch, the LF after it
// writable and read-ahead bytes after that readable; stops when it returns
// false.
template <class OnLine>
void for_each_line(LineBatch& batch, OnLine on_line)
{
    char* p = batch.text.data();
    char* const end = p + batch.length;
    while (p < end) {
        char* const lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!on_line(p, static_cast<size_t>(lf - p))) return;
        p = lf + 1;
    }
}

// What the first pass found in one batch.
struct CountedBatch : LineBatch {
    KeptEntry* kept = nullptr;  // where its entries go, when kept
    uint64_t lines = 0;
    uint64_t entries = 0;
    bool unlike_one_thread = false;  // a line the one-thread pass reports
    uint64_t beyond = 0;             // values beyond the float range
    uint64_t first_beyond_line = 0;  // within the batch, from 1
    std::string first_beyond_text;
    float first_beyond_value = 0.0f;
};

// Each batch's findings, kept in file order once parsed.
struct BatchFindings {
    uint64_t lines = 0;
    uint64_t entries = 0;
    bool unlike_one_thread = false;
    uint64_t beyond = 0;
    uint64_t first_beyond_line = 0;
    std::string first_beyond_text;
    float first_beyond_value = 0.0f;
};

// One parsed entry of the second pass: its gene, then its place once claimed.
struct PlacedEntry {
    uint64_t gene_or_place;
    uint32_t column;
    float value;
};

struct PlacedBatch : LineBatch {
    std::vector<PlacedEntry> entries;
    bool unlike_one_thread = false;
};

template <class Batch>
std::vector<std::unique_ptr<Batch>> make_batches(uint32_t workers)
{
    std::vector<std::unique_ptr<Batch>> batches;
    for (uint32_t b = 0; b < 2 * (workers + 1) + 1; ++b) {
        batches.push_back(std::make_unique<Batch>());
        batches.back()->text.reserve(kBlockSize + (kBlockSize >> 3));
    }
    return batches;
}

// Marks the genes whose entries are out of column order, to be sorted
// later; a column listed twice in a row is left to the one-thread pass,
// which names its lines.
ThreadedPass check_column_order(const MtxShape& shape, const SparseTable& table, std::vector<uint8_t>& unsorted,
                                uint32_t threads)
{
    const uint64_t* const starts = table._starts.data();
    const uint32_t* const columns = table._columns.data();
    std::atomic<bool> repeated{false};
    for_each_slice(static_cast<int32_t>(threads), shape.genes, 4096, [&](uint64_t first, uint64_t last) {
        for (uint64_t gene = first; gene < last; ++gene)
            for (uint64_t k = starts[gene] + 1; k < starts[gene + 1]; ++k) {
                if (columns[k] > columns[k - 1]) continue;
                if (columns[k] == columns[k - 1]) repeated.store(true, std::memory_order_relaxed);
                unsorted[gene] = 1;
            }
    });
    return repeated.load() ? ThreadedPass::kAgainOnOneThread : ThreadedPass::kDone;
}

}  // namespace

ThreadedPass count_entries_threaded(MtxPass& pass, const MtxShape& shape, const MtxSize& size,
                                    std::vector<uint64_t>& counts, ValuesBeyondRange& beyond, uint32_t threads,
                                    LoadFailure* failure, KeptEntries* kept)
{
    const uint32_t workers = parsing_workers(threads);
    auto batches = make_batches<CountedBatch>(workers);
    std::vector<std::vector<uint64_t>> slot_counts(workers);
    for (auto& slot : slot_counts) slot.assign(shape.genes, 0);
    std::mutex findings_mutex;
    std::vector<BatchFindings> findings;
    uint64_t kept_room_left = kept != nullptr ? kept->room.size() : 0;
    bool kept_all = kept != nullptr;
    const uint64_t header_lines = pass.line_number();
    run_line_batches(
        workers, kEntryReadAhead, batches,
        [&](CountedBatch& batch) {
            if (!pass.take_lines(batch.text, kBlockSize)) return false;
            const std::lock_guard<std::mutex> lock(findings_mutex);
            findings.emplace_back();
            batch.kept = nullptr;
            if (kept_all) {
                const uint64_t lines = static_cast<uint64_t>(std::count(batch.text.begin(), batch.text.end(), '\n'));
                if (lines <= kept_room_left) {
                    batch.kept = kept->room.data() + (kept->room.size() - kept_room_left);
                    kept->batches.emplace_back(kept->room.size() - kept_room_left, 0);
                    kept_room_left -= lines;
                } else {
                    kept_all = false;  // more lines than the size line's entries: read again instead
                }
            }
            return true;
        },
        [&](CountedBatch& batch, uint32_t slot) {
            uint64_t* const slot_genes = slot == 0 ? counts.data() : slot_counts[slot - 1].data();
            batch.lines = batch.entries = batch.beyond = 0;
            batch.unlike_one_thread = false;
            MtxEntry entry{};
            char* value;
            char* value_end;
            for_each_line(batch, [&](char* line, size_t length) {
                ++batch.lines;
                const EntryStatus status = read_mtx_entry(line, length, entry, value, value_end);
                if (status == EntryStatus::kBlank) return true;
                if (status != EntryStatus::kEntry || entry.row - 1 >= shape.genes ||
                    entry.column - 1 >= shape.samples) {
                    batch.unlike_one_thread = true;
                    return false;
                }
                if (entry.beyond_range && batch.beyond++ == 0) {
                    batch.first_beyond_line = batch.lines;
                    batch.first_beyond_text = shown_text(entry.value_text, entry.value_end);
                    batch.first_beyond_value = entry.value;
                }
                ++batch.entries;
                ++slot_genes[entry.row - 1];
                // Within the batch's room: it has a line for each entry.
                if (batch.kept != nullptr)
                    batch.kept[batch.entries - 1] = KeptEntry{static_cast<uint32_t>(entry.row - 1),
                                                              static_cast<uint32_t>(entry.column - 1), entry.value};
                return true;
            });
            const std::lock_guard<std::mutex> lock(findings_mutex);
            findings[batch.index] = BatchFindings{batch.lines, batch.entries, batch.unlike_one_thread, batch.beyond,
                                                  batch.first_beyond_line, batch.first_beyond_text,
                                                  batch.first_beyond_value};
        });
    if (!pass.end_taken(failure)) return ThreadedPass::kFailed;
    uint64_t entries = 0, lines = header_lines;
    for (const BatchFindings& found : findings) {
        if (found.unlike_one_thread) return ThreadedPass::kAgainOnOneThread;
        entries += found.entries;
        if (found.beyond > 0 && beyond.count == 0) {
            beyond.line = lines + found.first_beyond_line;
            beyond.text = found.first_beyond_text;
            beyond.value = found.first_beyond_value;
        }
        beyond.count += found.beyond;
        lines += found.lines;
    }
    if (entries != size.entries) return ThreadedPass::kAgainOnOneThread;
    if (kept_all) {
        for (size_t b = 0; b < kept->batches.size(); ++b) kept->batches[b].second = findings[b].entries;
        kept->whole = true;
    }
    for (const auto& slot : slot_counts)
        for (uint64_t gene = 0; gene < shape.genes; ++gene) counts[gene] += slot[gene];
    return ThreadedPass::kDone;
}

ThreadedPass place_entries_threaded(MtxPass& pass, const MtxShape& shape, SparseTable* table,
                                    std::vector<uint8_t>& unsorted, uint32_t threads, LoadFailure* failure)
{
    const uint32_t workers = parsing_workers(threads);
    auto batches = make_batches<PlacedBatch>(workers);
    const uint64_t* const starts = table->_starts.data();
    uint32_t* const columns = table->_columns.data();
    float* const values = table->_values.data();
    std::vector<uint64_t> next(table->_starts.begin(), table->_starts.end() - 1);
    // Places are claimed batch by batch in file order, so that each gene's
    // entries keep the file's order; the entries are then written anywhere.
    std::mutex turn_mutex;
    std::condition_variable turn_taken;
    uint64_t turn = 0;
    std::atomic<bool> again{false};
    run_line_batches(
        workers, kEntryReadAhead, batches,
        [&](PlacedBatch& batch) {
            if (!pass.take_lines(batch.text, kBlockSize)) return false;
            // An entry line takes six bytes at least.
            batch.entries.clear();
            batch.entries.reserve(batch.text.size() / 6 + 1);
            return true;
        },
        [&](PlacedBatch& batch, uint32_t) {
            batch.entries.clear();
            batch.unlike_one_thread = false;
            MtxEntry entry{};
            char* value;
            char* value_end;
            for_each_line(batch, [&](char* line, size_t length) {
                const EntryStatus status = read_mtx_entry(line, length, entry, value, value_end);
                if (status == EntryStatus::kBlank) return true;
                if (status != EntryStatus::kEntry || entry.row - 1 >= shape.genes ||
                    entry.column - 1 >= shape.samples || batch.entries.size() == batch.entries.capacity()) {
                    batch.unlike_one_thread = true;
                    return false;
                }
                batch.entries.push_back(
                    PlacedEntry{entry.row - 1, static_cast<uint32_t>(entry.column - 1), entry.value});
                return true;
            });
            std::unique_lock<std::mutex> lock(turn_mutex);
            turn_taken.wait(lock, [&] { return turn == batch.index; });
            bool claimed = !batch.unlike_one_thread && !again.load(std::memory_order_relaxed);
            for (size_t k = 0; claimed && k < batch.entries.size(); ++k) {
                PlacedEntry& placed = batch.entries[k];
                const uint64_t gene = placed.gene_or_place;
                if (next[gene] == starts[gene + 1]) {
                    claimed = false;
                    break;
                }
                placed.gene_or_place = next[gene]++;
            }
            if (!claimed) again.store(true, std::memory_order_relaxed);
            ++turn;
            lock.unlock();
            turn_taken.notify_all();
            if (!claimed) return;
            for (const PlacedEntry& placed : batch.entries) {
                columns[placed.gene_or_place] = placed.column;
                values[placed.gene_or_place] = placed.value;
            }
        });
    if (!pass.end_taken(failure)) return ThreadedPass::kFailed;
    if (again.load()) return ThreadedPass::kAgainOnOneThread;
    for (uint64_t gene = 0; gene < shape.genes; ++gene)
        if (next[gene] != starts[gene + 1]) return ThreadedPass::kAgainOnOneThread;
    return check_column_order(shape, *table, unsorted, threads);
}

ThreadedPass place_kept_entries(const KeptEntries& kept, const MtxShape& shape, SparseTable* table,
                                std::vector<uint8_t>& unsorted, uint32_t threads)
{
    const uint64_t* const starts = table->_starts.data();
    uint32_t* const columns = table->_columns.data();
    float* const values = table->_values.data();
    // Each thread reads every kept entry in file order and places those of
    // its own range of genes: no entry is claimed twice, and each gene's
    // entries keep the file's order.
    const uint64_t parts = std::max(1u, std::min(threads, std::max(1u, std::thread::hardware_concurrency())));
    std::vector<uint64_t> next(starts, starts + shape.genes);
    std::atomic<bool> overfull{false};
    for_each_slice(static_cast<int32_t>(parts), parts, 1, [&](uint64_t part, uint64_t) {
        const uint64_t first = shape.genes * part / parts, last = shape.genes * (part + 1) / parts;
        for (const auto& [start, count] : kept.batches)
            for (const KeptEntry& entry : std::span(kept.room.data() + start, count)) {
                if (entry.gene < first || entry.gene >= last) continue;
                uint64_t& place = next[entry.gene];
                if (place == starts[entry.gene + 1]) {
                    overfull.store(true, std::memory_order_relaxed);
                    return;
                }
                columns[place] = entry.column;
                values[place] = entry.value;
                ++place;
            }
        for (uint64_t gene = first; gene < last; ++gene)
            if (next[gene] != starts[gene + 1]) overfull.store(true, std::memory_order_relaxed);
    });
    if (overfull.load()) return ThreadedPass::kAgainOnOneThread;
    return check_column_order(shape, *table, unsorted, threads);
}
