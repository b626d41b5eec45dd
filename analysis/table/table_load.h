// The reader's inner entry point, with its block size and a hook between the
// two passes for the tests and benchmarks, and the notes it makes for the
// load report.
#pragma once

#include <cstddef>
#include <functional>

#include "p_libdata.h"
#include "value_fields.h"

struct LoadTuning {
    size_t block_size = size_t{1} << 20;   // bytes read at a time
    std::function<void()> between_passes;  // called after the first pass, when a second follows
    ValueScanner scanner = nullptr;        // reads the value fields; null for value_scanner()
    uint32_t threads = 1;                  // threads filling the records in the second pass
};

// read_table_report with the given tuning; report must not be null.
int32_t load_table(const char* path, GeneTable* table, ReadReport* report, const LoadTuning& tuning);

// Counts one odd value field (text [text, text + length) in field `column` of
// line `line`, read as `value`) and keeps it when it is the first.
void note_odd_value(ReadReport& report, uint64_t line, uint32_t column, const char* text, size_t length,
                    float value);
// Counts a line cut at a NUL byte, in field `column`, whose field text (with
// its NUL bytes) is [text, text + length).
void note_nul_byte(ReadReport& report, uint64_t line, uint32_t column, const char* text, size_t length);
// Counts one data line of `fields` fields where the header has another
// number, `shifted` when trimming took an empty first field away, and keeps it
// when it is the first.
void note_ragged_line(ReadReport& report, uint64_t line, uint32_t fields, bool shifted);
// Adds the notes of `later`, taken on lines after those of report: odd
// values and ragged lines, the first of report staying the first.
void merge_batch_notes(ReadReport& report, const ReadReport& later);
// Adds the notes of `other`, taken on other lines, to report; the first of
// both stays the first.
void merge_odd_notes(ReadReport& report, const ReadReport& other);
