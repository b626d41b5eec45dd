// Preloaded into a run (LD_PRELOAD) to change a table between or during the
// reader's two passes, as another program writing the file would:
//   TOLBRANE_SHIM_TABLE   the table's path, exactly as the reader opens it;
//   TOLBRANE_SHIM_CHANGE  "replace:OTHER" renames the file OTHER over the
//                         table just before the second open of it;
//                         "truncate" cuts the table to half its size right
//                         after the first read of the second pass.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> table_opens{0};
std::atomic<int> second_pass_descriptor{-1};

template <typename Function>
Function next_definition(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool is_table(const char* path)
{
    const char* table = std::getenv("TOLBRANE_SHIM_TABLE");
    return table != nullptr && path != nullptr && std::strcmp(path, table) == 0;
}

const char* change() { return std::getenv("TOLBRANE_SHIM_CHANGE"); }

// Before an open of path: replaces the table when this is its second open.
bool before_open(const char* path)
{
    if (!is_table(path) || ++table_opens != 2 || change() == nullptr) return false;
    if (std::strncmp(change(), "replace:", 8) == 0 && std::rename(change() + 8, path) != 0) std::abort();
    return std::strcmp(change(), "truncate") == 0;
}

using OpenFunction = int (*)(const char*, int, ...);

int open_with(const char* name, const char* path, int flags, mode_t mode)
{
    const bool truncate_after_read = before_open(path);
    const int descriptor = next_definition<OpenFunction>(name)(path, flags, mode);
    if (truncate_after_read) second_pass_descriptor = descriptor;
    return descriptor;
}

mode_t mode_argument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_with("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_with("open64", path, flags, mode);
}

ssize_t read(int descriptor, void* buffer, size_t count)
{
    static const auto next = next_definition<ssize_t (*)(int, void*, size_t)>("read");
    const ssize_t got = next(descriptor, buffer, count);
    int expected = descriptor;
    if (got > 0 && descriptor >= 0 && second_pass_descriptor.compare_exchange_strong(expected, -1)) {
        struct stat info;
        if (fstat(descriptor, &info) != 0 || truncate(std::getenv("TOLBRANE_SHIM_TABLE"), info.st_size / 2) != 0)
            std::abort();
    }
    return got;
}

}  // extern "C"
