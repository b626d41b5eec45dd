#include "result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "diagnostics.h"
#include "file_paths.h"
#include "interrupt_cleanup.h"

namespace {

constexpr size_t kMaxNameLength = 255;
const char kTemporarySuffix[] = ".tmp-XXXXXX";

// Hidden and beside the target: ".<name>.tmp-XXXXXX", the name cut so that
// the whole stays a valid file name.
std::string temporary_pattern(const std::string& target)
{
    std::string name = name_of(target);
    const size_t room = kMaxNameLength - 1 - (sizeof kTemporarySuffix - 1);
    if (name.size() > room) name.resize(room);
    const std::string directory = directory_of(target);
    return (directory == "/" ? "" : directory) + "/." + name + kTemporarySuffix;
}

mode_t plain_create_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

ResultFile::ResultFile(const char* path)
{
    const std::string given = path;
    const std::string target = given.empty() || given.back() == '/' ? "" : follow_links(given);
    struct stat info;
    int error = 0;
    if (!target.empty() && !is_process_link_path(target)) {
        const bool exists = lstat(target.c_str(), &info) == 0;
        if (exists && S_ISREG(info.st_mode)) {
            // A file the user may not write stays as it is.
            if (access(target.c_str(), W_OK) == 0 && open_temporary(target, info.st_mode & 07777, &info)) return;
            error = errno;
        } else if (!exists && errno == ENOENT) {
            if (open_temporary(target, plain_create_mode(), nullptr)) return;
            error = errno;
        }
    }
    if (error == 0) {
        stream_ = std::fopen(path, "w");
        if (stream_ != nullptr) return;
        error = errno;
    }
    note(std::string("cannot write ") + path + ": " + std::strerror(error) + "; writing to standard output instead");
    stream_ = stdout;
}

bool ResultFile::open_temporary(const std::string& target, mode_t mode, const struct stat* old)
{
    std::string pattern = temporary_pattern(target);
    int descriptor;
    {
        InterruptsHeld held;
        descriptor = mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor < 0) return false;
        if (!set_interrupt_temporary(pattern.c_str())) {
            unlink(pattern.c_str());
            close(descriptor);
            errno = ENAMETOOLONG;
            return false;
        }
    }
    temporary_ = pattern;
    target_ = target;
    // Owner first: changing it may clear set-id bits that fchmod then restores.
    if (old != nullptr && (old->st_uid != geteuid() || old->st_gid != getegid())) {
        [[maybe_unused]] const int ignored = fchown(descriptor, old->st_uid, old->st_gid);
    }
    stream_ = fdopen(descriptor, "w");
    if (stream_ == nullptr || fchmod(descriptor, mode) != 0) {
        const int error = errno;
        if (stream_ == nullptr) close(descriptor);
        stream_ = nullptr;
        discard_temporary();
        errno = error;
        return false;
    }
    return true;
}

void ResultFile::discard_temporary()
{
    if (temporary_.empty()) return;
    InterruptsHeld held;
    unlink(temporary_.c_str());
    clear_interrupt_temporary();
    temporary_.clear();
}

ResultFile::~ResultFile()
{
    if (stream_ != nullptr && stream_ != stdout) std::fclose(stream_);
    discard_temporary();
}

bool ResultFile::finish(bool complete)
{
    if (stream_ == stdout) return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && complete;
    bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 && complete;
    if (written && !temporary_.empty()) written = fsync(fileno(stream_)) == 0;
    if (std::fclose(stream_) != 0) written = false;
    stream_ = nullptr;
    if (temporary_.empty()) return written;

    InterruptsHeld held;
    if (written && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
        clear_interrupt_temporary();
        temporary_.clear();
        return true;
    }
    discard_temporary();
    return false;
}
