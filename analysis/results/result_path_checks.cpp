#include "result_path_checks.h"

#include <sys/stat.h>

#include <cstdio>

#include "file_paths.h"

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool names_the_input(const char* infile, const char* result)
{
    struct stat input, output;
    return stat(infile, &input) == 0 && stat(result, &output) == 0 && same_file(input, output);
}

bool name_one_result_file(const char* first, const char* second)
{
    // Both written through the process's own streams, one after the other.
    if (own_writable_descriptor(first) >= 0 && own_writable_descriptor(second) >= 0) return false;
    struct stat a, b;
    const bool a_exists = stat(first, &a) == 0, b_exists = stat(second, &b) == 0;
    if (a_exists && b_exists) return S_ISREG(a.st_mode) && same_file(a, b);
    if (a_exists || b_exists) return false;
    const std::string location = resolved_location(follow_links(first));
    return !location.empty() && location == resolved_location(follow_links(second));
}

std::string line(const char* format, const char* path)
{
    const int size = std::snprintf(nullptr, 0, format, path);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, path);
    text.resize(static_cast<size_t>(size));
    return text;
}

}  // namespace

std::string result_path_conflict(const char* infile, const char* outfile, const char* outffile)
{
    for (const char* result : {outfile, outffile})
        if (names_the_input(infile, result)) return line("ERROR: output file %s would overwrite the input data\n", result);
    if (name_one_result_file(outfile, outffile))
        return line("ERROR: both result files would be written to %s\n", outffile);
    return "";
}
