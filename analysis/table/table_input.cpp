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

}  // namespace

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
    if (S_ISREG(info.st_mode)) return true;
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
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        close();
        return refuse(kReadChanged, 0);
    }
    return true;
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
    compressed_ = starts_gzip(head_, head_size_);
    if (compressed_) {
        gzip_.restart(head_, head_size_);
        head_read_ = head_size_;
        if (gzip_.failure() != kReadOk) return refuse(gzip_.failure(), gzip_.error());
    }
    return true;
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
