// One pass over a Matrix Market file, as both passes of the matrix reader
// and its threaded form read it, and what they note on the way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input/load_failure.h"
#include "mtx_lines.h"
#include "table/line_reader.h"
#include "table/table_input.h"
#include "tenx_files.h"

namespace mtx_pass {

constexpr size_t kBlockSize = size_t{1} << 20;
// Bytes past a line the entry parser may read: the byte after it, which it
// makes a NUL for a moment, and a few more.
constexpr size_t kEntryReadAhead = 16;

inline std::string number(uint64_t value) { return std::to_string(value); }

inline LoadFailure changed_file(const std::string& path)
{
    return load_failure(LoadStatus::kChanged, path, 0, path + " changed while it was read; nothing was loaded");
}

// Text from the file as a reason shows it: control bytes as \xNN, cut short
// with "..." when long.
inline std::string shown_text(const char* text, const char* end)
{
    constexpr size_t kShown = 40;
    std::string shown;
    const char* p = text;
    for (; p != end && shown.size() < kShown; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (ch < 0x20 || ch == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", ch);
            shown += escaped;
        } else {
            shown += *p;
        }
    }
    if (p != end) shown += "...";
    return shown;
}

// One pass over the matrix file: its header and size line, then its entries.
class MtxPass {
public:
    explicit MtxPass(const std::string& path)
        : path_(path), input_(path.c_str()), lines_(input_, kBlockSize, kEntryReadAhead)
    {
    }

    // Opens the file for the first or the second time and reads up to the
    // size line.
    bool start(bool first, MtxSize* size, LoadFailure* failure)
    {
        line_number_ = 0;
        lines_.restart(false);
        if (!(first ? input_.start_first_pass() : input_.start_second_pass())) {
            *failure = input_failure(input_, path_);
            return false;
        }
        char* line;
        size_t length;
        if (!next(line, length)) return ended_early("is empty", failure);
        if (const std::string wrong = check_mtx_header(line, length); !wrong.empty()) {
            *failure = malformed_file(path_, line_number_, path_ + ": " + wrong);
            return false;
        }
        for (;;) {
            if (!next(line, length)) return ended_early("has no size line (rows columns entries)", failure);
            if (is_blank_line(line, length) || line[0] == '%') continue;
            if (read_mtx_size(line, length, size)) return true;
            *failure = malformed(at_line() + ": the size line is not three whole numbers (rows columns entries)");
            return false;
        }
    }

    // Calls on_entry(entry) for each entry line until the end of the file or
    // until on_entry returns false; false when a line is not an entry or
    // reading fails, with the reason.
    template <class OnEntry>
    bool read_entries(OnEntry&& on_entry, LoadFailure* failure)
    {
        char* line;
        size_t length;
        MtxEntry entry{};
        char* value;
        char* value_end;
        while (lines_.next(line, length)) {
            ++line_number_;
            switch (read_mtx_entry(line, length, entry, value, value_end)) {
            case EntryStatus::kEntry:
                if (!on_entry(entry)) return false;
                break;
            case EntryStatus::kBlank:
                break;
            case EntryStatus::kNotEntry:
                *failure = malformed(at_line() + " is not an entry line (row column value)");
                return false;
            case EntryStatus::kNotNumber:
                *failure = malformed(at_line() + ": the value '" + shown_text(value, value_end) + "' is not a number");
                return false;
            }
        }
        input_.end_pass();
        if (lines_.failed()) {
            *failure = input_failure(input_, path_);
            return false;
        }
        return true;
    }

    // Appends whole entry lines, each with its LF, until at least `least`
    // bytes are taken or the file ends; false when none are left or reading
    // failed. The lines so taken are not counted in line_number().
    bool take_lines(std::vector<char>& out, size_t least) { return lines_.take_lines(out, least); }
    // Ends a pass whose lines were taken; false with the reason when reading
    // failed.
    bool end_taken(LoadFailure* failure)
    {
        input_.end_pass();
        if (!lines_.failed()) return true;
        *failure = input_failure(input_, path_);
        return false;
    }

    const std::string& path() const { return path_; }
    bool input_failed() const { return lines_.failed(); }
    uint64_t line_number() const { return line_number_; }
    std::string at_line() const { return path_ + " line " + number(line_number_); }
    // A malformed file at the line read last.
    LoadFailure malformed(std::string message) const { return malformed_file(path_, line_number_, std::move(message)); }

private:
    bool next(char*& line, size_t& length)
    {
        if (!lines_.next(line, length)) return false;
        ++line_number_;
        return true;
    }

    bool ended_early(const char* what, LoadFailure* failure)
    {
        input_.end_pass();
        *failure = lines_.failed() ? input_failure(input_, path_) : malformed_file(path_, 0, path_ + " " + what);
        return false;
    }

    const std::string& path_;
    TableInput input_;
    LineReader lines_;
    uint64_t line_number_ = 0;
};

// Values beyond the float range, read as infinity or 0: how many, and the
// first.
struct ValuesBeyondRange {
    uint64_t count = 0;
    uint64_t line = 0;
    std::string text;
    float value = 0.0f;

    void note(const MtxPass& pass, const MtxEntry& entry)
    {
        if (count++ > 0) return;
        line = pass.line_number();
        text = shown_text(entry.value_text, entry.value_end);
        value = entry.value;
    }
    std::string text_of(const std::string& path) const
    {
        char read_as[32];
        std::snprintf(read_as, sizeof read_as, "%g", static_cast<double>(value));
        return path + ": " + number(count) + (count == 1 ? " value lies" : " values lie") +
               " beyond the float range; " + (count == 1 ? "line " : "the first, line ") + number(line) + ", '" +
               text + "' read as " + read_as;
    }
};

}  // namespace mtx_pass
