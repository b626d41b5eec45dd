#include "result_path_checks.h"

#include <sys/stat.h>

#include <cstdio>

#include "file_paths.h"
#include "table/tenx/tenx_files.h"

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether writing `result` would write `name`: the same file when both exist
// (links and other spellings included), or, where `shadows` (a 10x
// directory's names), the same place once their folders are resolved when
// `name` does not exist yet: a result there would be read in place of the
// input, as matrix.mtx is before matrix.mtx.gz.
bool writes_over(const std::string& name, const char* result, bool shadows)
{
    struct stat input, output;
    const bool input_exists = stat(name.c_str(), &input) == 0;
    if (stat(result, &output) == 0) return input_exists && same_file(input, output);
    if (input_exists || !shadows) return false;
    const std::string location = resolved_location(follow_links(result));
    return !location.empty() && location == resolved_location(name);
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

std::vector<std::string> input_file_names(const char* input)
{
    if (!is_10x_directory(input)) return {input};
    const std::string directory = tenx_directory_name(input);
    std::vector<std::string> names;
    for (const char* name : {"matrix.mtx", "features.tsv", "genes.tsv", "barcodes.tsv"}) {
        names.push_back(directory + "/" + name);
        names.push_back(directory + "/" + name + ".gz");
    }
    return names;
}

std::string result_path_conflict(const char* input, const char* pairs, const char* filtered, std::string* reason)
{
    const std::vector<std::string> inputs = input_file_names(input);
    const bool directory = inputs.size() > 1;
    for (const char* result : {pairs, filtered})
        for (const std::string& name : inputs)
            if (writes_over(name, result, directory)) {
                if (reason != nullptr) {
                    struct stat info;
                    const std::string shown = name == result ? "" : " (" + name + ")";
                    *reason = stat(name.c_str(), &info) == 0
                                  ? std::string(result) + " is a file the run reads" + shown
                                  : std::string(result) + " is a name the 10x reader looks for in " +
                                        tenx_directory_name(input) + shown +
                                        ": a file there could be read in place of the input's";
                }
                return line("ERROR: output file %s would overwrite the input data\n", result);
            }
    if (name_one_result_file(pairs, filtered)) {
        if (reason != nullptr) *reason = std::string(pairs) + " and " + filtered + " name one file";
        return line("ERROR: both result files would be written to %s\n", filtered);
    }
    return "";
}

std::string edges_path_conflict(const char* input, const char* pairs, const char* filtered, const char* edges,
                                std::string* reason)
{
    if (edges == nullptr) return "";
    const std::vector<std::string> inputs = input_file_names(input);
    const bool directory = inputs.size() > 1;
    for (const std::string& name : inputs)
        if (writes_over(name, edges, directory)) {
            if (reason != nullptr) *reason = std::string(edges) + " is a file the run reads, or a name its reader looks for";
            return line("ERROR: output file %s would overwrite the input data\n", edges);
        }
    for (const char* other : {pairs, filtered})
        if (name_one_result_file(other, edges)) {
            if (reason != nullptr) *reason = std::string(other) + " and " + edges + " name one file";
            return line("ERROR: both result files would be written to %s\n", edges);
        }
    return "";
}

std::string result_path_conflict(const char* input, const ResultPaths& paths, std::string* reason)
{
    if (std::string conflict = result_path_conflict(input, paths.pairs, paths.filtered, reason); !conflict.empty())
        return conflict;
    const std::vector<std::string> inputs = input_file_names(input);
    const bool directory = inputs.size() > 1;
    std::vector<const char*> earlier{paths.pairs, paths.filtered};
    for (const char* result : {paths.edges, paths.report, paths.graphml, paths.nodes}) {
        if (result == nullptr) continue;
        for (const std::string& name : inputs)
            if (writes_over(name, result, directory)) {
                if (reason != nullptr) *reason = std::string(result) + " is a file the run reads";
                return line("ERROR: output file %s would overwrite the input data\n", result);
            }
        for (const char* other : earlier)
            if (name_one_result_file(other, result)) {
                if (reason != nullptr) *reason = std::string(other) + " and " + result + " name one file";
                return line("ERROR: two result files would be written to %s\n", result);
            }
        earlier.push_back(result);
    }
    return "";
}
