#include "file_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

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
    char* directory = realpath(directory_of(path).c_str(), nullptr);
    if (directory == nullptr) return false;
    const std::string resolved = directory;
    std::free(directory);
    return resolved == "/proc" || resolved.rfind("/proc/", 0) == 0;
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
