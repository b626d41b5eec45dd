#include "result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "file_paths.h"
#include "interrupt_cleanup.h"
#include "tolbrane.h"

namespace {

constexpr size_t kMaxNameLength = 255;
const char kTemporarySuffix[] = ".tmp-XXXXXX";
constexpr int kTemporaryAttempts = 100;

struct DerivedPath {
    std::string path;
    std::string option;
};

std::vector<DerivedPath>& derived_paths()
{
    static std::vector<DerivedPath> paths;
    return paths;
}

// The option that names the result instead of the derived path, or null
// when path is not derived.
const char* option_instead_of(const std::string& path)
{
    for (const DerivedPath& derived : derived_paths())
        if (derived.path == path) return derived.option.c_str();
    return nullptr;
}

// Hidden and beside the target: ".<name>.tmp-XXXXXX", the name cut so that
// the whole stays a valid file name.
std::string temporary_pattern(std::string name)
{
    const size_t room = kMaxNameLength - 1 - (sizeof kTemporarySuffix - 1);
    if (name.size() > room) name.resize(room);
    return "." + name + kTemporarySuffix;
}

// Creates the file named by pattern, its X's replaced, in folder, as mkostemp
// does; the descriptor, or -1 with errno set. Names are taken relative to the
// folder, so a temporary name longer than the target's is no limit.
int create_unique(int folder, std::string& pattern)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::minstd_rand random(static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (static_cast<long long>(getpid()) << 16)));
    const size_t first = pattern.size() - 6;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        for (size_t k = first; k < pattern.size(); ++k) pattern[k] = kLetters[random() % (sizeof kLetters - 1)];
        const int descriptor = openat(folder, pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    errno = EEXIST;
    return -1;
}

// Why the result named `given`, which leads to `target`, is not written
// there: a derived name that would be a file in /dev or /proc. Empty when it
// may be written.
std::string derived_name_refusal(const std::string& given, const std::string& target)
{
    const char* option = option_instead_of(given);
    if (option == nullptr) return "";
    struct stat info;
    const bool would_be_file = lstat(target.c_str(), &info) == 0 ? S_ISREG(info.st_mode) : errno == ENOENT;
    const char* folder = would_be_file ? system_folder_of(target) : nullptr;
    if (folder == nullptr) return "";
    return std::string("a default result name is not created in ") + folder + " (give " + option +
           " to name the file)";
}

mode_t plain_create_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void mark_derived_result_path(const char* path, const char* option)
{
    derived_paths().push_back(DerivedPath{path, option});
}

ResultFile::ResultFile(const char* path, Unwritable unwritable)
{
    const std::string given = path;
    const std::string target = given.empty() || given.back() == '/' ? "" : follow_links(given);
    if (!target.empty() && open_own_stream(own_writable_descriptor(target))) return;
    std::string reason = target.empty() ? "" : derived_name_refusal(given, target);
    int error = 0;
    if (reason.empty() && !target.empty() && !is_process_link_path(target)) {
        struct stat info;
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
    if (reason.empty() && error == 0) {
        stream_ = std::fopen(path, "w");
        if (stream_ != nullptr) return;
        error = errno;
    }
    const bool refused = !reason.empty();
    if (!refused) reason = std::strerror(error);
    if (unwritable == Unwritable::kThrow) {
        // No destructor runs for a constructor that throws.
        if (folder_ >= 0) close(folder_);
        throw UnwritableResult(path, refused ? 0 : error, reason);
    }
    print_note(std::string("cannot write ") + path + ": " + reason + "; writing to standard output instead");
    stream_ = stdout;
}

bool ResultFile::open_own_stream(int descriptor)
{
    if (descriptor < 0) return false;
    if (descriptor == STDOUT_FILENO || descriptor == STDERR_FILENO) {
        stream_ = descriptor == STDOUT_FILENO ? stdout : stderr;
        return true;
    }
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    stream_ = fdopen(copy, "w");
    if (stream_ == nullptr) close(copy);
    return stream_ != nullptr;
}

bool ResultFile::open_temporary(const std::string& target, mode_t mode, const struct stat* old)
{
    folder_ = open(directory_of(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return false;
    name_ = name_of(target);
    std::string pattern = temporary_pattern(name_);
    int descriptor;
    {
        InterruptsHeld held;
        descriptor = create_unique(folder_, pattern);
        if (descriptor < 0) return false;
        if (!set_interrupt_temporary(folder_, pattern.c_str())) {
            unlinkat(folder_, pattern.c_str(), 0);
            close(descriptor);
            errno = ENAMETOOLONG;
            return false;
        }
    }
    temporary_ = pattern;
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
    unlinkat(folder_, temporary_.c_str(), 0);
    clear_interrupt_temporary();
    temporary_.clear();
}

ResultFile::~ResultFile()
{
    if (stream_ != nullptr && stream_ != stdout && stream_ != stderr) std::fclose(stream_);
    discard_temporary();
    if (folder_ >= 0) close(folder_);
}

bool ResultFile::finish(bool complete)
{
    if (stream_ == stdout || stream_ == stderr)
        return std::fflush(stream_) == 0 && std::ferror(stream_) == 0 && complete;
    bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 && complete;
    if (written && !temporary_.empty()) written = fsync(fileno(stream_)) == 0;
    if (std::fclose(stream_) != 0) written = false;
    stream_ = nullptr;
    if (temporary_.empty()) return written;

    InterruptsHeld held;
    if (written && renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) == 0) {
        clear_interrupt_temporary();
        temporary_.clear();
        return true;
    }
    discard_temporary();
    return false;
}
