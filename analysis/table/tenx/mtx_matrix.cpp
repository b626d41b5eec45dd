#include "mtx_matrix.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "huge_pages.h"
#include "input/load_failure.h"
#include "mtx_lines.h"
#include "table/line_reader.h"
#include "table/table_input.h"
#include "mtx_pass.h"
#include "mtx_threaded_passes.h"
#include "tenx_files.h"

namespace {

using namespace mtx_pass;

// What tells a file from its replacement or a changed version of it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

bool identify(const std::string& path, FileIdentity* identity)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    *identity = FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    return true;
}

// Sizes an entry array. The second pass writes all over it, so it asks for
// huge pages, where the system gives them on request: with 4 KiB pages nearly
// every group of entries written would miss the address cache.
template <class T>
void allocate_entries(std::vector<T>& entries, uint64_t count)
{
    entries.reserve(count);
    advise_huge_pages(entries.data(), count * sizeof(T));
    entries.resize(count);
}

bool check_size(const std::string& path, const MtxSize& size, const MtxShape& shape, LoadFailure* failure)
{
    if (size.rows != shape.genes) {
        *failure = malformed_file(path, 0, path + " has " + number(size.rows) + " rows but " + shape.features +
                                                " lists " + number(shape.genes) + " genes");
        return false;
    }
    if (size.columns != shape.samples) {
        *failure = malformed_file(path, 0, path + " has " + number(size.columns) + " columns but " +
                                                shape.barcodes + " lists " + number(shape.samples) + " barcodes");
        return false;
    }
    return true;
}

// An index as written: its digits, which a number beyond 64 bits keeps.
std::string index_text(const char* digits)
{
    const char* end = digits;
    while (*end >= '0' && *end <= '9') ++end;
    return std::string(digits, end);
}

LoadFailure out_of_range(const MtxPass& pass, const char* what, const char* digits, uint64_t count)
{
    return pass.malformed(pass.at_line() + ": " + what + " " + index_text(digits) + " is outside 1 to " +
                          number(count));
}

// The first pass: every line checked, each gene's entries counted.
bool count_entries(MtxPass& pass, const MtxShape& shape, const MtxSize& size, std::vector<uint64_t>& counts,
                   ValuesBeyondRange& beyond, LoadFailure* failure)
{
    uint64_t listed = 0;
    const bool read = pass.read_entries(
        [&](const MtxEntry& entry) {
            if (entry.beyond_range) beyond.note(pass, entry);
            if (entry.row - 1 >= shape.genes) {
                *failure = out_of_range(pass, "row", entry.row_text, shape.genes);
                return false;
            }
            if (entry.column - 1 >= shape.samples) {
                *failure = out_of_range(pass, "column", entry.column_text, shape.samples);
                return false;
            }
            if (++listed > size.entries) {
                *failure = pass.malformed(pass.at_line() + ": more entry lines than the " + number(size.entries) +
                                          " of the size line");
                return false;
            }
            ++counts[entry.row - 1];
            return true;
        },
        failure);
    if (!read) return false;
    if (listed < size.entries) {
        *failure = malformed_file(pass.path(), 0, pass.path() + " ends after " + number(listed) +
                                                     " entry lines; its size line says " + number(size.entries));
        return false;
    }
    return true;
}

struct DuplicateEntry {
    uint64_t row = 0;  // 1-based, 0 while none was found
    uint64_t column = 0;
};

// Entries on their way to their gene's place, written there a group at a
// time: the file lists them cell by cell, and a store per entry to places
// spread over the whole table would miss the cache every time.
class EntryGroups {
public:
    static constexpr unsigned kGroup = 16;

    EntryGroups(const SparseTable& table, uint64_t genes)
        : next_(table._starts.begin(), table._starts.end() - 1), groups_(genes), filled_(genes, 0)
    {
    }

    // Entries of the gene so far, placed or waiting.
    uint64_t placed(uint64_t gene) const { return next_[gene] + filled_[gene]; }
    // The column of the gene's last entry; placed(gene) must exceed its start.
    uint32_t last_column(uint64_t gene, const uint32_t* columns) const
    {
        return filled_[gene] > 0 ? groups_[gene].columns[filled_[gene] - 1] : columns[next_[gene] - 1];
    }
    void add(uint64_t gene, uint32_t column, float value, uint32_t* columns, float* values)
    {
        Group& group = groups_[gene];
        const unsigned slot = filled_[gene]++;
        group.columns[slot] = column;
        group.values[slot] = value;
        if (slot + 1 == kGroup) flush(gene, columns, values);
    }
    void flush(uint64_t gene, uint32_t* columns, float* values)
    {
        const unsigned count = filled_[gene];
        if (count == 0) return;
        std::memcpy(columns + next_[gene], groups_[gene].columns, count * sizeof(uint32_t));
        std::memcpy(values + next_[gene], groups_[gene].values, count * sizeof(float));
        next_[gene] += count;
        filled_[gene] = 0;
    }

private:
    struct Group {
        uint32_t columns[kGroup];
        float values[kGroup];
    };
    std::vector<uint64_t> next_;
    std::vector<Group> groups_;
    std::vector<uint8_t> filled_;
};

// The second pass: each entry at its final place. A gene whose entries do not
// come in ascending column order is marked for sorting; a column repeated
// right after itself is a duplicate found here.
bool place_entries(MtxPass& pass, const MtxShape& shape, SparseTable* table, std::vector<uint8_t>& unsorted,
                   DuplicateEntry& duplicate, LoadFailure* failure)
{
    const uint64_t genes = shape.genes;
    const uint64_t samples = shape.samples;
    const uint64_t* const starts = table->_starts.data();
    uint32_t* const columns = table->_columns.data();
    float* const values = table->_values.data();
    EntryGroups groups(*table, genes);
    bool changed = false;
    const bool read = pass.read_entries(
        [&](const MtxEntry& entry) {
            const uint64_t gene = entry.row - 1;
            const uint64_t column = entry.column - 1;
            if (gene >= genes || column >= samples || groups.placed(gene) == starts[gene + 1]) {
                changed = true;
                return false;
            }
            if (groups.placed(gene) > starts[gene]) {
                const uint32_t last = groups.last_column(gene, columns);
                if (last >= column) {
                    if (last == column) {
                        duplicate = DuplicateEntry{entry.row, entry.column};
                        return false;
                    }
                    unsorted[gene] = 1;
                }
            }
            groups.add(gene, static_cast<uint32_t>(column), entry.value, columns, values);
            return true;
        },
        failure);
    if (duplicate.row != 0) return true;
    if (!read && pass.input_failed()) return false;
    // Every line passed the first pass: any other stop means the file changed.
    changed = changed || !read;
    for (uint64_t gene = 0; gene < genes; ++gene) {
        groups.flush(gene, columns, values);
        changed = changed || groups.placed(gene) != starts[gene + 1];
    }
    if (changed) {
        *failure = changed_file(pass.path());
        return false;
    }
    return true;
}

// Sorts the marked genes' entries by column; the first duplicate found, if
// any, goes to `duplicate`.
void sort_genes(SparseTable* table, const std::vector<uint8_t>& unsorted, DuplicateEntry& duplicate)
{
    std::vector<uint64_t> keys;
    for (uint64_t gene = 0; gene < unsorted.size(); ++gene) {
        if (unsorted[gene] == 0) continue;
        const uint64_t begin = table->_starts[gene];
        const uint64_t end = table->_starts[gene + 1];
        keys.resize(end - begin);
        for (uint64_t k = begin; k < end; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &table->_values[k], sizeof bits);
            keys[k - begin] = uint64_t{table->_columns[k]} << 32 | bits;
        }
        std::sort(keys.begin(), keys.end());
        for (uint64_t k = begin; k < end; ++k) {
            const uint64_t key = keys[k - begin];
            table->_columns[k] = static_cast<uint32_t>(key >> 32);
            const uint32_t bits = static_cast<uint32_t>(key);
            std::memcpy(&table->_values[k], &bits, sizeof bits);
            if (k > begin && table->_columns[k] == table->_columns[k - 1] && duplicate.row == 0)
                duplicate = DuplicateEntry{gene + 1, uint64_t{table->_columns[k]} + 1};
        }
    }
}

// The reason for a duplicate, with the two lines that list it, which a pass
// of its own finds.
LoadFailure duplicate_failure(const std::string& path, const DuplicateEntry& duplicate)
{
    MtxPass pass(path);
    MtxSize size;
    LoadFailure failure;
    uint64_t first = 0;
    uint64_t second = 0;
    if (pass.start(true, &size, &failure)) {
        pass.read_entries(
            [&](const MtxEntry& entry) {
                if (entry.row != duplicate.row || entry.column != duplicate.column) return true;
                (first == 0 ? first : second) = pass.line_number();
                return second == 0;
            },
            &failure);
    }
    std::string text = path;
    if (second != 0) text += " line " + number(second);
    text += ": row " + number(duplicate.row) + ", column " + number(duplicate.column) + " is listed twice";
    if (second != 0) text += " (first at line " + number(first) + ")";
    return malformed_file(path, second, std::move(text));
}

}  // namespace

bool read_mtx_entries(const std::string& path, const MtxShape& shape, SparseTable* table, LoadFailure* failure,
                      const std::function<void()>& between_passes, std::vector<std::string>* notes,
                      uint32_t threads, uint64_t kept_entries_most)
{
    FileIdentity before;
    if (!identify(path, &before)) {
        const int error = errno;
        *failure = load_failure(error == ENOENT ? LoadStatus::kMissing : LoadStatus::kUnreadable, path, 0,
                                "cannot open " + path + ": " + std::strerror(error), error);
        return false;
    }
    MtxPass pass(path);
    MtxSize size;
    if (!pass.start(true, &size, failure) || !check_size(path, size, shape, failure)) return false;
    std::vector<uint64_t> counts(shape.genes);
    ValuesBeyondRange beyond;
    // A small matrix keeps its entries from the first pass, which spares
    // inflating and parsing the file a second time.
    KeptEntries kept;
    bool keep = threads > 1 && size.entries <= kept_entries_most && shape.genes <= UINT32_MAX;
    try {
        if (keep) {
            kept.room.resize(size.entries);
            advise_huge_pages(kept.room.data(), size.entries * sizeof(KeptEntry));
        }
    } catch (const std::bad_alloc&) {
        keep = false;  // then read twice, as larger matrices are
    }
    const ThreadedPass counted =
        threads > 1 ? count_entries_threaded(pass, shape, size, counts, beyond, threads, failure, keep ? &kept : nullptr)
                    : ThreadedPass::kAgainOnOneThread;
    if (counted == ThreadedPass::kFailed) return false;
    const bool from_kept = counted == ThreadedPass::kDone && kept.whole;
    if (!from_kept) kept = KeptEntries{};
    if (counted == ThreadedPass::kAgainOnOneThread) {
        if (threads > 1) {
            counts.assign(shape.genes, 0);
            beyond = ValuesBeyondRange{};
            if (!pass.start(true, &size, failure) || !check_size(path, size, shape, failure)) return false;
        }
        if (!count_entries(pass, shape, size, counts, beyond, failure)) return false;
    }

    table->_starts.assign(shape.genes + 1, 0);
    for (uint64_t gene = 0; gene < shape.genes; ++gene)
        table->_starts[gene + 1] = table->_starts[gene] + counts[gene];
    std::vector<uint64_t>().swap(counts);
    allocate_entries(table->_columns, size.entries);
    allocate_entries(table->_values, size.entries);

    if (between_passes) between_passes();
    std::vector<uint8_t> unsorted(shape.genes, 0);
    DuplicateEntry duplicate;
    const auto start_second_pass = [&] {
        unsorted.assign(shape.genes, 0);
        MtxSize again;
        // The first pass read the whole file: a second that cannot reads another.
        if (pass.start(false, &again, failure) && again.rows == size.rows && again.columns == size.columns &&
            again.entries == size.entries)
            return true;
        *failure = changed_file(path);
        return false;
    };
    ThreadedPass placed = ThreadedPass::kAgainOnOneThread;
    if (from_kept) {
        // The file is checked for changes below, as after a second pass.
        placed = place_kept_entries(kept, shape, table, unsorted, threads);
        kept = KeptEntries{};
    } else {
        if (!start_second_pass()) return false;
        if (threads > 1) placed = place_entries_threaded(pass, shape, table, unsorted, threads, failure);
        if (placed == ThreadedPass::kFailed) return false;
    }
    if (placed == ThreadedPass::kAgainOnOneThread) {
        // What the one-thread pass reports in its own words; it reads the
        // file again unless its pass has just started.
        if (threads > 1 && !start_second_pass()) return false;
        if (!place_entries(pass, shape, table, unsorted, duplicate, failure)) return false;
    }
    FileIdentity after;
    if (!identify(path, &after) || !(after == before)) {
        *failure = changed_file(path);
        return false;
    }
    if (duplicate.row == 0) sort_genes(table, unsorted, duplicate);
    if (duplicate.row != 0) {
        *failure = duplicate_failure(path, duplicate);
        return false;
    }
    if (beyond.count > 0 && notes != nullptr) notes->push_back(beyond.text_of(path));
    return true;
}
