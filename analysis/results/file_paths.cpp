#include "file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tolbrane.h"

namespace {

// The directory part of path with every link resolved; empty when it cannot be.
std::string real_directory(const std::string& path)
{
    char* directory = realpath(directory_of(path).c_str(), nullptr);
    if (directory == nullptr) return "";
    std::string resolved = directory;
    std::free(directory);
    return resolved;
}

// Consumes the digits at the front of text: their value, or -1 when there are
// none or too many.
long take_number(std::string_view& text)
{
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == 0 || digits > 9) return -1;
    const long value = std::stol(std::string(text.substr(0, digits)));
    text.remove_prefix(digits);
    return value;
}

bool consume(std::string_view& text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// True for /proc/PID/fd and /proc/PID/task/TID/fd of this process.
bool is_own_descriptor_folder(std::string_view folder)
{
    if (!consume(folder, "/proc/") || take_number(folder) != static_cast<long>(getpid())) return false;
    if (consume(folder, "/task/") && take_number(folder) < 0) return false;
    return folder == "/fd";
}

}  // namespace

std::string directory_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string follow_links(const std::string& path)
{
    constexpr int kMaxLinks = 40;
    std::string current = path;
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        if (is_process_link_path(current)) return current;
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
        const ssize_t length = readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) return "";
        const std::string text(target.data(), static_cast<size_t>(length));
        if (text[0] == '/' || current.find('/') == std::string::npos)
            current = text;
        else
            current = directory_of(current) + "/" + text;
    }
    return "";
}

bool is_process_link_path(const std::string& path)
{
    const std::string resolved = real_directory(path);
    return resolved == "/proc" || resolved.rfind("/proc/", 0) == 0;
}

int own_writable_descriptor(const std::string& path)
{
    const std::string target = follow_links(path);
    if (target.empty() || !is_own_descriptor_folder(real_directory(target))) return -1;
    const std::string last = name_of(target);
    std::string_view name = last;
    const long descriptor = take_number(name);
    if (descriptor < 0 || !name.empty()) return -1;
    const int flags = fcntl(static_cast<int>(descriptor), F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return -1;
    return static_cast<int>(descriptor);
}

const char* system_folder_of(const std::string& path)
{
    const std::string resolved = real_directory(path);
    if (resolved == "/proc" || resolved.rfind("/proc/", 0) == 0) return "/proc";
    if (resolved != "/dev" && resolved.rfind("/dev/", 0) != 0) return nullptr;
    struct stat folder, devices;
    if (stat(resolved.c_str(), &folder) != 0 || stat("/dev", &devices) != 0) return "/dev";
    return folder.st_dev == devices.st_dev ? "/dev" : nullptr;
}

std::string resolved_location(const std::string& path)
{
    char* directory = realpath(directory_of(path).c_str(), nullptr);
    if (directory == nullptr) return "";
    std::string location = directory;
    std::free(directory);
    if (location != "/") location += '/';
    return location + name_of(path);
}

std::string derived_result_path(const char* input, const char* suffix)
{
    std::string base = input;
    struct stat info;
    if (!base.empty() && stat(base.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        // "." or "d/.." would put hidden results inside a 10x directory:
        // they go beside the directory it names.
        const std::string last = name_of(base);
        if ((last == "." || last == "..") && is_10x_directory(base.c_str())) {
            char* real = realpath(base.c_str(), nullptr);
            if (real != nullptr) {
                base = real;
                std::free(real);
            }
        }
    }
    return base + suffix;
}
