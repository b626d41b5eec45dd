// The two-pass expression table reader and the line trims it applies.
#include <algorithm>
#include <cstring>
#include <memory>

#include "line_reader.h"
#include "record_batches.h"
#include "p_libdata.h"
#include "record_filler.h"
#include "table_input.h"
#include "table_lines.h"
#include "table_load.h"
#include "text_copy.h"

namespace {

constexpr const char* kBlanks = "\t\n\r ";

inline char* field_end(char* field, char* line_end)
{
    char* tab = static_cast<char*>(std::memchr(field, '\t', static_cast<size_t>(line_end - field)));
    return tab != nullptr ? tab : line_end;
}

char** column_names_of(const Line& header, uint32_t ncols)
{
    char** names = new char*[ncols];
    char* field = field_end(field_end(header.begin, header.end) + 1, header.end) + 1;
    for (uint32_t k = 0; k < ncols; ++k) {
        char* end = field_end(field, header.end);
        names[k] = copy_text(field, static_cast<size_t>(end - field));
        std::replace(names[k], names[k] + (end - field), '/', '_');
        field = end + 1;
    }
    return names;
}

void free_column_names(char** names, uint32_t ncols)
{
    if (names == nullptr) return;
    for (uint32_t k = 0; k < ncols; ++k) delete[] names[k];
    delete[] names;
}

struct TableShape {
    uint32_t count = 0;  // data lines
    uint32_t ncols = 0;
    char** colnames = nullptr;
    bool header_found = false;
    uint64_t header_line = 0;
    uint32_t header_nul_column = 0;  // the header's field cut at a NUL byte, 0 for none
};

// Counts the data lines and takes the header. Blank lines that hold a NUL
// byte, and a header cut at one, are noted here: the second pass passes them
// over.
void count_lines(LineReader& lines, TableShape& shape, ReadReport& blank_cuts)
{
    char* raw;
    size_t length;
    uint64_t number = 0;
    while (lines.next(raw, length)) {
        ++number;
        if (shape.header_found && holds_text(raw, length)) {
            ++shape.count;
            continue;
        }
        const Line line = trimmed(raw, length, lines.line_may_hold_nul());
        if (line.begin == line.end && line.nul != nullptr) note_cut_line(blank_cuts, number, line);
        switch (classify(line, shape.header_found)) {
        case LineKind::Header:
            shape.ncols = static_cast<uint32_t>(std::count(line.begin, line.end, '\t')) - 1;
            shape.colnames = column_names_of(line, shape.ncols);
            shape.header_found = true;
            shape.header_line = number;
            if (line.nul != nullptr) shape.header_nul_column = nul_column(line);
            break;
        case LineKind::Data:
            ++shape.count;
            break;
        default:
            break;
        }
    }
}

// Fills the records from the data lines. False when the lines are not those
// that the first pass counted: fewer or more data lines, or the header
// elsewhere or of another width.
bool fill_records(LineReader& lines, const TableShape& shape, GeneTable records, RecordArrays* arrays,
                  uint32_t& filled, ReadReport& report, ValueScanner scanner)
{
    RecordFiller filler(shape.ncols, shape.colnames, report, scanner);
    filler.place_in(arrays, records);
    bool header_found = false;
    filled = 0;
    uint64_t number = 0;
    char* raw;
    size_t length;
    while (lines.next(raw, length)) {
        ++number;
        const Line line = trimmed(raw, length, lines.line_may_hold_nul());
        switch (classify(line, header_found)) {
        case LineKind::Header:
            if (number != shape.header_line ||
                static_cast<size_t>(std::count(line.begin, line.end, '\t')) != size_t{shape.ncols} + 1)
                return false;
            header_found = true;
            continue;  // a NUL byte in the header is the first pass's to note
        case LineKind::Data:
            if (filled == shape.count) return false;
            filler.fill(records[filled++], line, number, line.nul != nullptr ? nul_column(line) : 0);
            break;
        default:
            break;
        }
        // After the line's own odd values, which stand before its NUL byte.
        if (line.nul != nullptr && line.begin != line.end) note_cut_line(report, number, line);
    }
    return filled == shape.count && header_found;
}

// fill_records on `threads` threads: this one reads and sorts the lines, and
// the values are filled in batches on every thread.
bool fill_records_on(uint32_t threads, LineReader& lines, const TableShape& shape, GeneTable records,
                     RecordArrays* arrays, uint32_t& filled, ReadReport& report, ValueScanner scanner)
{
    RecordBatches batches(threads, shape.ncols, shape.colnames, scanner, records, arrays);
    bool header_found = false;
    filled = 0;
    uint64_t number = 0;
    char* raw;
    size_t length;
    while (lines.next(raw, length)) {
        ++number;
        const Line line = trimmed(raw, length, lines.line_may_hold_nul());
        switch (classify(line, header_found)) {
        case LineKind::Header:
            if (number != shape.header_line ||
                static_cast<size_t>(std::count(line.begin, line.end, '\t')) != size_t{shape.ncols} + 1)
                return false;
            header_found = true;
            continue;
        case LineKind::Data:
            if (filled == shape.count) return false;
            batches.add(line, lines.line_may_hold_nul(), number, filled++);
            continue;
        default:
            if (line.nul != nullptr && line.begin != line.end)
                batches.add(line, lines.line_may_hold_nul(), number, RecordBatches::kNoRecord);
            break;
        }
    }
    batches.finish(report);
    return filled == shape.count && header_found;
}

// Frees the records of a load that failed: any of them may have been
// started, in any order (on the filling threads).
void discard(GeneTable records, const TableShape& shape)
{
    for (uint32_t k = 0; k < shape.count; ++k) free_gene(&records[k]);
    free_column_names(shape.colnames, shape.ncols);
    delete[] records;
}

int32_t failed_load(ReadReport& report, ReadFailure failure, int32_t error, int32_t result = -98)
{
    report = ReadReport{};
    report._failure = failure;
    report._error = error;
    return result;
}

}  // namespace

char* trim_right(char* s)
{
    size_t length = std::strlen(s);
    while (length > 0 && std::strchr(kBlanks, s[length - 1]) != nullptr) --length;
    s[length] = '\0';
    return s;
}

char* trim_left(char* s)
{
    const size_t skip = std::strspn(s, kBlanks);
    if (skip > 0) std::memmove(s, s + skip, std::strlen(s + skip) + 1);
    return s;
}

char* trim(char* s) { return trim_left(trim_right(s)); }

int32_t load_table(const char* path, GeneTable* table, ReadReport* report, const LoadTuning& tuning)
{
    if (*table != nullptr) {
        delete[] *table;
        *table = nullptr;
    }
    *report = ReadReport{};

    TableInput input(path);
    if (!input.start_first_pass()) return failed_load(*report, input.failure(), input.error());
    TableShape shape;
    ReadReport blank_cuts{};
    // One block for both passes.
    LineReader lines(input, tuning.block_size, kRecordReadAhead);
    count_lines(lines, shape, blank_cuts);
    const bool unchanged = input.end_pass();
    if (lines.failed() || !unchanged) {
        free_column_names(shape.colnames, shape.ncols);
        return unchanged ? failed_load(*report, input.failure(), input.error()) : failed_load(*report, kReadChanged, 0);
    }
    if (shape.count == 0 || !shape.header_found) {
        free_column_names(shape.colnames, shape.ncols);
        return shape.count == 0 ? failed_load(*report, kReadNoDataLines, 0)
                                : failed_load(*report, kReadNoHeader, 0, -97);
    }
    if (tuning.between_passes) tuning.between_passes();

    // The records' values and masks; the records take shares as they are
    // started, and this load gives its own back however it ends.
    const std::unique_ptr<RecordArrays, void (*)(RecordArrays*)> arrays(
        RecordArrays::make(shape.count, shape.ncols), [](RecordArrays* block) { block->release(); });
    GeneTable records = new GeneRecord[shape.count + 1]();
    if (!input.start_second_pass()) {
        discard(records, shape);
        const ReadFailure failure = input.failure() == kReadCannotOpen ? kReadChanged : input.failure();
        return failed_load(*report, failure, input.failure() == kReadCannotOpen ? 0 : input.error());
    }
    // The second pass trims every line: NUL bytes are looked for a block,
    // not a line, at a time.
    lines.restart(true);
    uint32_t filled = 0;
    const ValueScanner scanner = tuning.scanner != nullptr ? tuning.scanner : value_scanner();
    const bool same_lines = tuning.threads > 1
                                ? fill_records_on(tuning.threads, lines, shape, records, arrays.get(), filled, *report,
                                                  scanner)
                                : fill_records(lines, shape, records, arrays.get(), filled, *report, scanner);
    const bool still_unchanged = input.end_pass();
    // A pass that fails part way, or reads other lines than the first one
    // counted, loads nothing: a partial or mixed table must not pass for the
    // whole one.
    if (lines.failed() || !same_lines || !still_unchanged) {
        discard(records, shape);
        return lines.failed() && still_unchanged ? failed_load(*report, input.failure(), input.error())
                                                 : failed_load(*report, kReadChanged, 0);
    }
    merge_odd_notes(*report, blank_cuts);
    report->_header_fields = shape.ncols + 2;
    report->_header_line = shape.header_line;
    report->_header_nul_column = shape.header_nul_column;
    *table = records;
    return static_cast<int32_t>(shape.count);
}

int32_t read_table(const char* path, GeneTable* table)
{
    ReadReport report;
    return load_table(path, table, &report, LoadTuning{});
}

int32_t read_table_report(const char* path, GeneTable* table, ReadReport* report)
{
    ReadReport ignored;
    return load_table(path, table, report != nullptr ? report : &ignored, LoadTuning{});
}
