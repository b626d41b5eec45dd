#include "line_reader.h"

#include <algorithm>
#include <cstring>

#include "always_assert.h"

LineReader::LineReader(ByteReader& input, size_t block_size, size_t read_ahead)
    : input_(input), capacity_(block_size), read_ahead_(read_ahead), buffer_(huge_page_bytes(block_size + 1 + read_ahead))
{
    ALWAYS_ASSERT("line_reader", block_size > 0);
}

void LineReader::restart(bool look_for_nul)
{
    begin_ = scanned_ = end_ = nul_ = 0;
    look_for_nul_ = look_for_nul;
    line_nul_ = true;
    ended_ = failed_ = false;
}

// Sets nul_ to the first NUL byte from `from` on, or to end_.
void LineReader::find_nul(size_t from)
{
    const void* nul = std::memchr(buffer_.get() + from, '\0', end_ - from);
    nul_ = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - buffer_.get()) : end_;
}

bool LineReader::next(char*& line, size_t& length)
{
    for (;;) {
        char* const data = buffer_.get();
        const void* lf = std::memchr(data + scanned_, '\n', end_ - scanned_);
        if (lf != nullptr) {
            line = data + begin_;
            length = static_cast<size_t>(static_cast<const char*>(lf) - line);
            begin_ = scanned_ = begin_ + length + 1;
            if (look_for_nul_) {
                line_nul_ = nul_ < begin_;
                if (line_nul_) find_nul(begin_);
            }
            return true;
        }
        scanned_ = end_;
        if (ended_) {
            if (begin_ == end_) return false;
            line = data + begin_;
            length = end_ - begin_;
            if (look_for_nul_) line_nul_ = nul_ < end_;
            begin_ = scanned_ = end_;
            return true;
        }
        if (!refill()) return false;
    }
}

// Moves the unfinished line to the front and reads until the block is full.
bool LineReader::refill()
{
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        scanned_ -= begin_;
        nul_ -= std::min(nul_, begin_);
        begin_ = 0;
    }
    if (end_ == capacity_) {
        const size_t grown = capacity_ * 2;
        HugePageBytes larger = huge_page_bytes(grown + 1 + read_ahead_);
        std::memcpy(larger.get(), buffer_.get(), end_);
        buffer_ = std::move(larger);
        capacity_ = grown;
    }
    const size_t old_end = end_;
    while (end_ < capacity_) {
        const ptrdiff_t got = input_.read(buffer_.get() + end_, capacity_ - end_);
        if (got < 0) {
            failed_ = true;
            return false;
        }
        if (got == 0) {
            ended_ = true;
            break;
        }
        end_ += static_cast<size_t>(got);
    }
    if (look_for_nul_ && nul_ == old_end) find_nul(old_end);
    return true;
}

bool LineReader::take_lines(std::vector<char>& out, size_t least)
{
    ALWAYS_ASSERT("line_reader", !look_for_nul_);
    const size_t at_start = out.size();
    for (;;) {
        const char* const data = buffer_.get();
        const void* lf = end_ > begin_ ? memrchr(data + begin_, '\n', end_ - begin_) : nullptr;
        if (lf != nullptr) {
            const size_t through = static_cast<size_t>(static_cast<const char*>(lf) - data) + 1;
            out.insert(out.end(), data + begin_, data + through);
            begin_ = scanned_ = through;
        }
        if (out.size() - at_start >= least) return true;
        if (ended_) {
            if (begin_ < end_) {
                out.insert(out.end(), data + begin_, data + end_);
                out.push_back('\n');
                begin_ = scanned_ = end_;
            }
            return out.size() > at_start;
        }
        scanned_ = end_;
        if (!refill()) return false;
    }
}
