// The lines of a byte stream, read in large blocks.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "byte_reader.h"
#include "huge_pages.h"

class LineReader {
public:
    // Reads `input` block_size bytes at a time; a longer line grows the block.
    // `read_ahead` bytes after the byte that follows a line stay readable.
    LineReader(ByteReader& input, size_t block_size, size_t read_ahead);

    // The next line without its LF, the last one also without; the byte just
    // after the line may be overwritten. False at the end of the input and
    // when reading fails (failed() tells which).
    bool next(char*& line, size_t& length);
    bool failed() const { return failed_; }

    // Appends the whole lines not yet returned to `out`, each with its LF
    // (the input's last line gets one), until at least `least` bytes are
    // appended or the input ends. False when nothing is left or reading
    // fails (failed() tells which). Only for a reader not looking for NULs.
    bool take_lines(std::vector<char>& out, size_t least);

    // Whether the line last returned may hold a NUL byte (false: it holds
    // none). Always true unless the reader looks for NUL bytes, a block at a
    // time, which `look_for_nul` starts.
    bool line_may_hold_nul() const { return line_nul_; }

    // Starts over on input that starts over, keeping the block.
    void restart(bool look_for_nul);

private:
    bool refill();
    void find_nul(size_t from);

    ByteReader& input_;
    size_t capacity_;  // usable bytes; the byte after the last line and the read-ahead follow
    size_t read_ahead_;
    HugePageBytes buffer_;
    size_t begin_ = 0;    // start of the next line
    size_t scanned_ = 0;  // bytes from begin_ to here hold no LF
    size_t end_ = 0;      // end of the bytes read
    bool look_for_nul_ = false;
    size_t nul_ = 0;  // when looking: the first NUL byte at or after begin_, or end_
    bool line_nul_ = true;
    bool ended_ = false;
    bool failed_ = false;
};
