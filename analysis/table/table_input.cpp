#include "table_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kFirstCopySize = size_t{1} << 20;

ptrdiff_t read_retrying(int fd, char* dst, size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd, dst, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool starts_with(const char* data, size_t size, const char* magic, size_t length)
{
    return size >= length && std::memcmp(data, magic, length) == 0;
}

}  // namespace

int32_t other_compression(const char* data, size_t size)
{
    // bzip2: "BZh", the block size, then the magic of a block or of the end.
    if (starts_with(data, size, "BZh", 3) && size >= 10 && data[3] >= '1' && data[3] <= '9' &&
        (std::memcmp(data + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
         std::memcmp(data + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0))
        return kBzip2Data;
    if (starts_with(data, size, "\xFD" "7zXZ\0", 6)) return kXzData;
    if (starts_with(data, size, "\x28\xB5\x2F\xFD", 4)) return kZstdData;
    if (starts_with(data, size, "PK\x03\x04", 4) || starts_with(data, size, "PK\x05\x06", 4)) return kZipData;
    return 0;
}

const char* compressed_format_name(int32_t format)
{
    switch (format) {
    case kBzip2Data: return "bzip2";
    case kXzData: return "xz";
    case kZstdData: return "zstd";
    case kZipData: return "zip";
    default: return nullptr;
    }
}

RawInput::~RawInput() { close(); }

void RawInput::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RawInput::open_first(const char* path)
{
    clear_failure();
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return refuse(kReadCannotOpen, errno);
    struct stat info;
    if (fstat(fd_, &info) != 0) return refuse(kReadFailed, errno);
    if (S_ISDIR(info.st_mode)) return refuse(kReadIsDirectory, 0);
    if (S_ISREG(info.st_mode)) {
        first_ = info;
        return true;
    }
    in_memory_ = true;
    const bool copied = copy_into_memory();
    close();
    return copied;
}

bool RawInput::copy_into_memory()
{
    size_t capacity = 0;
    memory_size_ = 0;
    memory_read_ = 0;
    for (;;) {
        if (memory_size_ == capacity) {
            const size_t grown = std::max(kFirstCopySize, capacity * 2);
            std::unique_ptr<char[]> larger(new (std::nothrow) char[grown]);
            if (larger == nullptr) return refuse(kReadFailed, ENOMEM);
            if (memory_size_ > 0) std::memcpy(larger.get(), memory_.get(), memory_size_);
            memory_ = std::move(larger);
            capacity = grown;
        }
        const ptrdiff_t got = read_retrying(fd_, memory_.get() + memory_size_, capacity - memory_size_);
        if (got < 0) return refuse(kReadFailed, errno);
        if (got == 0) return true;
        memory_size_ += static_cast<size_t>(got);
    }
}

bool RawInput::open_again(const char* path)
{
    clear_failure();
    if (in_memory_) {
        memory_read_ = 0;
        return true;
    }
    close();
    // Non-blocking, so that a FIFO put in the file's place cannot hang the pass.
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return refuse(kReadCannotOpen, errno);
    struct stat info;
    if (fstat(fd_, &info) != 0 || !same_as_first(info)) {
        close();
        return refuse(kReadChanged, 0);
    }
    return true;
}

bool RawInput::same_as_first(const struct stat& info) const
{
    return S_ISREG(info.st_mode) && info.st_dev == first_.st_dev && info.st_ino == first_.st_ino &&
           info.st_size == first_.st_size && same_time(info.st_mtim, first_.st_mtim);
}

bool RawInput::unchanged() const
{
    if (in_memory_ || fd_ < 0) return true;
    struct stat info;
    return fstat(fd_, &info) == 0 && same_as_first(info);
}

ptrdiff_t RawInput::read(char* dst, size_t n)
{
    if (in_memory_) {
        const size_t count = std::min(n, memory_size_ - memory_read_);
        std::memcpy(dst, memory_.get() + memory_read_, count);
        memory_read_ += count;
        return static_cast<ptrdiff_t>(count);
    }
    if (fd_ < 0) return 0;
    const ptrdiff_t got = read_retrying(fd_, dst, n);
    return got < 0 ? fail(kReadFailed, errno) : got;
}

bool TableInput::start_first_pass()
{
    clear_failure();
    if (!raw_.open_first(path_.c_str())) return refuse(raw_.failure(), raw_.error());
    return sniff();
}

bool TableInput::start_second_pass()
{
    clear_failure();
    if (!raw_.open_again(path_.c_str())) return refuse(raw_.failure(), raw_.error());
    return sniff();
}

bool TableInput::sniff()
{
    head_size_ = 0;
    head_read_ = 0;
    while (head_size_ < sizeof head_) {
        const ptrdiff_t got = raw_.read(head_ + head_size_, sizeof head_ - head_size_);
        if (got < 0) return refuse(raw_.failure(), raw_.error());
        if (got == 0) break;
        head_size_ += static_cast<size_t>(got);
    }
    if (const int32_t format = other_compression(head_, head_size_); format != 0)
        return refuse(kReadCompressed, format);
    compressed_ = starts_gzip(head_, head_size_);
    if (compressed_) {
        gzip_.restart(head_, head_size_);
        head_read_ = head_size_;
        if (gzip_.failure() != kReadOk) return refuse(gzip_.failure(), gzip_.error());
    }
    return true;
}

bool TableInput::end_pass()
{
    const bool unchanged = raw_.unchanged();
    raw_.close();
    return unchanged;
}

ptrdiff_t TableInput::read(char* dst, size_t n)
{
    if (failure() != kReadOk) return -1;
    if (compressed_) {
        const ptrdiff_t got = gzip_.read(dst, n);
        return got < 0 ? fail(gzip_.failure(), gzip_.error()) : got;
    }
    if (head_read_ < head_size_) {
        const size_t count = std::min(n, head_size_ - head_read_);
        std::memcpy(dst, head_ + head_read_, count);
        head_read_ += count;
        return static_cast<ptrdiff_t>(count);
    }
    const ptrdiff_t got = raw_.read(dst, n);
    return got < 0 ? fail(raw_.failure(), raw_.error()) : got;
}
