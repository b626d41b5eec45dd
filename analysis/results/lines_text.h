// Lines gathered in memory by one thread, to be handed on in order; with
// TextBuffer's way of appending.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

class LinesText {
public:
    // Room for `size` bytes at the end, left unwritten: a value's room is
    // asked for before each value, so it must cost no more than a compare.
    char* reserve(size_t size)
    {
        if (size > room_ - used_) grow(used_ + size);
        return text_.get() + used_;
    }
    void commit(size_t size) { used_ += size; }
    void append(const char* text, size_t size)
    {
        std::memcpy(reserve(size), text, size);
        commit(size);
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    const char* data() const { return text_.get(); }
    size_t size() const { return used_; }

private:
    void grow(size_t least)
    {
        const size_t room = std::max({least, 2 * room_, size_t{1} << 16});
        std::unique_ptr<char[]> larger(new char[room]);
        if (used_ > 0) std::memcpy(larger.get(), text_.get(), used_);
        text_ = std::move(larger);
        room_ = room;
    }

    std::unique_ptr<char[]> text_;
    size_t room_ = 0;
    size_t used_ = 0;
};
