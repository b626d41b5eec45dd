// gzip data inflated through zlib; concatenated members read as one stream.
#pragma once

#include <memory>

#include "byte_reader.h"

struct GzipState;

class GzipStream : public ByteReader {
public:
    // Inflates what `compressed` gives; it must outlive this object.
    explicit GzipStream(ByteReader& compressed);
    ~GzipStream() override;
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Starts a new stream whose first bytes are head (already taken from
    // `compressed`) followed by the rest of `compressed`.
    void restart(const char* head, size_t size);
    // Inflated bytes. Data that end inside a member, fail their check or are
    // followed by anything but another member are kReadCorrupt.
    ptrdiff_t read(char* dst, size_t n) override;

private:
    bool fill_input();

    ByteReader& compressed_;
    std::unique_ptr<GzipState> state_;
};

// True when the data start with the two bytes that open a gzip member.
inline bool starts_gzip(const char* data, size_t size)
{
    return size >= 2 && static_cast<unsigned char>(data[0]) == 0x1f && static_cast<unsigned char>(data[1]) == 0x8b;
}
