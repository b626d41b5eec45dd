#include "tenx_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "input/load_failure.h"
#include "mtx_lines.h"
#include "table/line_reader.h"
#include "table/table_input.h"

namespace {

bool is_file(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The first of the names that exists in the directory, or "".
std::string first_existing(const std::string& directory, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        std::string path = directory + "/" + name;
        if (is_file(path)) return path;
    }
    return "";
}

}  // namespace

std::string tenx_directory_name(const char* path)
{
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

LoadFailure input_failure(const ByteReader& input, const std::string& path)
{
    ReadReport report{};
    report._failure = input.failure();
    report._error = input.error();
    return table_load_failure(report, path.c_str());
}

LoadFailure malformed_file(const std::string& path, uint64_t line, std::string message)
{
    return load_failure(LoadStatus::kMalformed, path, line, std::move(message));
}

bool find_tenx_files(const std::string& directory, TenxFiles* files, LoadFailure* failure)
{
    // A directory of "/" is joined as "//name", which names the same file.
    files->matrix = first_existing(directory, {"matrix.mtx", "matrix.mtx.gz"});
    files->features = first_existing(directory, {"features.tsv", "features.tsv.gz", "genes.tsv", "genes.tsv.gz"});
    files->barcodes = first_existing(directory, {"barcodes.tsv", "barcodes.tsv.gz"});
    if (files->matrix.empty()) {
        *failure = load_failure(LoadStatus::kMissing, directory + "/matrix.mtx", 0,
                                directory + " holds no matrix.mtx or matrix.mtx.gz", ENOENT);
    } else if (files->features.empty()) {
        *failure = load_failure(LoadStatus::kMissing, directory + "/features.tsv", 0,
                                directory + " holds no features.tsv, features.tsv.gz, genes.tsv or genes.tsv.gz",
                                ENOENT);
    } else if (files->barcodes.empty()) {
        *failure = load_failure(LoadStatus::kMissing, directory + "/barcodes.tsv", 0,
                                directory + " holds no barcodes.tsv or barcodes.tsv.gz", ENOENT);
    } else {
        return true;
    }
    return false;
}

namespace {

// What a name list held that a person should hear of: texts cut at a NUL
// byte, empty first fields, first fields repeated.
class NameListNotes {
public:
    explicit NameListNotes(const std::string& path) : path_(path) {}

    // Cuts [text, end) at its first NUL byte, noting it.
    const char* cut_at_nul(const char* text, const char* end, uint64_t line)
    {
        const char* nul = static_cast<const char*>(std::memchr(text, '\0', static_cast<size_t>(end - text)));
        if (nul == nullptr) return end;
        if (line != last_cut_line_ && cut_++ == 0) cut_line_ = line;
        last_cut_line_ = line;
        return nul;
    }
    void check_first(const std::string& first, uint64_t line)
    {
        if (first.empty() && empty_++ == 0) empty_line_ = line;
        const auto [seen, added] = lines_of_.emplace(first, line);
        if (!added && repeated_++ == 0) {
            repeated_text_ = first;
            repeated_line_ = line;
            repeated_first_ = seen->second;
        }
    }
    void add_to(std::vector<std::string>* notes) const
    {
        if (notes == nullptr) return;
        const auto count = [](uint64_t n, const char* one, const char* many) {
            return std::to_string(n) + " " + (n == 1 ? one : many);
        };
        if (cut_ > 0)
            notes->push_back(path_ + ": " + count(cut_, "line holds", "lines hold") +
                             " a NUL byte, which cuts its text there; " + (cut_ == 1 ? "line " : "the first, line ") +
                             std::to_string(cut_line_));
        if (empty_ > 0)
            notes->push_back(path_ + ": " + count(empty_, "line has", "lines have") + " an empty first field; " +
                             (empty_ == 1 ? "line " : "the first, line ") + std::to_string(empty_line_));
        if (repeated_ > 0)
            notes->push_back(path_ + ": " + count(repeated_, "line repeats", "lines repeat") +
                             " the first field of an earlier line; " + (repeated_ == 1 ? "line " : "the first, line ") +
                             std::to_string(repeated_line_) + ", '" + repeated_text_ + "' (as line " +
                             std::to_string(repeated_first_) + ")");
    }

private:
    const std::string& path_;
    uint64_t cut_ = 0, cut_line_ = 0, last_cut_line_ = 0;
    uint64_t empty_ = 0, empty_line_ = 0;
    uint64_t repeated_ = 0, repeated_line_ = 0, repeated_first_ = 0;
    std::string repeated_text_;
    std::unordered_map<std::string, uint64_t> lines_of_;
};

}  // namespace

bool read_name_list(const std::string& path, std::vector<std::string>* firsts, std::vector<std::string>* seconds,
                    LoadFailure* failure, std::vector<std::string>* notes)
{
    NameListNotes noted(path);
    TableInput input(path.c_str());
    if (!input.start_first_pass()) {
        *failure = input_failure(input, path);
        return false;
    }
    LineReader lines(input, size_t{1} << 16, 0);
    char* line;
    size_t length;
    uint64_t number = 0;
    uint64_t first_blank = 0;  // the first blank line since the last one that is not
    while (lines.next(line, length)) {
        ++number;
        if (is_blank_line(line, length)) {
            if (first_blank == 0) first_blank = number;
            continue;
        }
        if (first_blank != 0) {
            *failure = malformed_file(path, first_blank, path + " line " + std::to_string(first_blank) + " is blank");
            return false;
        }
        if (length > 0 && line[length - 1] == '\r') --length;
        const char* end = line + length;
        const char* tab = static_cast<const char*>(std::memchr(line, '\t', length));
        const char* first_end = tab != nullptr ? tab : end;
        firsts->emplace_back(static_cast<const char*>(line), noted.cut_at_nul(line, first_end, number));
        noted.check_first(firsts->back(), number);
        if (seconds != nullptr) {
            const char* second = tab != nullptr ? tab + 1 : end;
            const char* second_end = static_cast<const char*>(std::memchr(second, '\t', static_cast<size_t>(end - second)));
            if (second_end == nullptr) second_end = end;
            second_end = noted.cut_at_nul(second, second_end, number);
            if (second_end == second)
                seconds->push_back(firsts->back());
            else
                seconds->emplace_back(second, second_end);
        }
    }
    input.end_pass();
    if (lines.failed()) {
        *failure = input_failure(input, path);
        return false;
    }
    if (firsts->empty()) {
        *failure = malformed_file(path, 0, path + " is empty");
        return false;
    }
    noted.add_to(notes);
    return true;
}
