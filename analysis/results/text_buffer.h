// A large output buffer in front of a stream: appends are plain copies and
// the stream sees a few big writes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

class TextBuffer {
public:
    explicit TextBuffer(FILE* out, size_t capacity = size_t{1} << 20)
        : out_(out), capacity_(capacity), data_(new char[capacity]) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Room for at least `size` more characters (size <= capacity); write them
    // at the pointer returned, then commit() how many were written.
    char* reserve(size_t size)
    {
        if (capacity_ - used_ < size) flush();
        return data_.get() + used_;
    }
    void commit(size_t size) { used_ += size; }

    void append(const char* text, size_t size)
    {
        if (size > capacity_ / 2) {
            flush();
            put(text, size);
            return;
        }
        std::memcpy(reserve(size), text, size);
        used_ += size;
    }
    void append(const char* text) { append(text, std::strlen(text)); }

    // Hands everything buffered to the stream; false once any write failed.
    bool flush()
    {
        put(data_.get(), used_);
        used_ = 0;
        return ok_;
    }

private:
    void put(const char* text, size_t size)
    {
        // After a failure the rest is dropped: the result is lost anyway.
        if (ok_ && size > 0 && std::fwrite(text, 1, size, out_) != size) ok_ = false;
    }

    FILE* out_;
    size_t capacity_;
    size_t used_ = 0;
    bool ok_ = true;
    std::unique_ptr<char[]> data_;
};
