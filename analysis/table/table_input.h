// The text of a table file, once per pass: a regular file is opened again for
// each pass, other input (a pipe, a FIFO, a device) is read once into memory
// and each pass reads that copy; gzip data, known by their first two bytes,
// are inflated on the way.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "byte_reader.h"
#include "gzip_stream.h"

// Formats of compressed data that are known by their first bytes and not read.
enum CompressedFormat : int32_t { kBzip2Data = 1, kXzData, kZstdData, kZipData };

// Bytes that tell the compressed formats apart.
constexpr size_t kCompressionMagicSize = 10;

// The format other than gzip that data starting with [data, data + size)
// are compressed in, or 0.
int32_t other_compression(const char* data, size_t size);
// Its name ("bzip2", ...), or null.
const char* compressed_format_name(int32_t format);

class RawInput : public ByteReader {
public:
    RawInput() = default;
    ~RawInput() override;
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    // Opens path for the first pass; a non-regular input is read whole here.
    bool open_first(const char* path);
    // Back to the first byte: the path opened again, or the copy rewound.
    // False when a regular file cannot be opened again as the same file
    // (device, inode, size and modification time), kReadChanged then.
    bool open_again(const char* path);
    ptrdiff_t read(char* dst, size_t n) override;
    // False when the open file is no longer what open_first found.
    bool unchanged() const;
    void close();

private:
    bool copy_into_memory();
    bool same_as_first(const struct stat& info) const;

    int fd_ = -1;
    struct stat first_ {};  // the regular file as open_first found it
    bool in_memory_ = false;
    std::unique_ptr<char[]> memory_;
    size_t memory_size_ = 0;
    size_t memory_read_ = 0;
};

class TableInput : public ByteReader {
public:
    explicit TableInput(const char* path) : path_(path), gzip_(raw_) {}

    // Starts the first pass; false with the failure set when the path cannot
    // be read as a table (missing, unreadable, a directory).
    bool start_first_pass();
    // Starts the second pass; false when the file is gone or is not the
    // file of the first pass.
    bool start_second_pass();
    // The table text, inflated when it is gzip data.
    ptrdiff_t read(char* dst, size_t n) override;
    // Ends the pass (closes the file; a copy in memory is kept). False when
    // the file changed since the first pass opened it.
    bool end_pass();

private:
    bool sniff();

    std::string path_;
    RawInput raw_;
    GzipStream gzip_;
    bool compressed_ = false;
    char head_[kCompressionMagicSize] = {};
    size_t head_size_ = 0;
    size_t head_read_ = 0;
};
