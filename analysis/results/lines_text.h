// Lines gathered in memory by one thread, to be handed on in order; with
// TextBuffer's way of appending.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

class LinesText {
public:
    char* reserve(size_t size)
    {
        text_.resize(used_ + size);
        return text_.data() + used_;
    }
    void commit(size_t size) { used_ += size; }
    void append(const char* text, size_t size)
    {
        std::memcpy(reserve(size), text, size);
        commit(size);
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    const char* data() const { return text_.data(); }
    size_t size() const { return used_; }

private:
    std::string text_;
    size_t used_ = 0;
};

