#include "mtx_lines.h"

#include <strings.h>

#include <vector>

namespace {

// The words of a line, split at spaces and tabs.
std::vector<std::string> words_of(const char* line, size_t length)
{
    std::vector<std::string> words;
    size_t k = 0;
    while (k < length) {
        while (k < length && is_mtx_space(line[k])) ++k;
        const size_t start = k;
        while (k < length && !is_mtx_space(line[k])) ++k;
        if (k > start) words.emplace_back(line + start, k - start);
    }
    return words;
}

bool same_word(const std::string& word, const char* expected) { return strcasecmp(word.c_str(), expected) == 0; }

}  // namespace

std::string check_mtx_header(const char* line, size_t length)
{
    const std::vector<std::string> words = words_of(line, length);
    if (words.empty() || !same_word(words[0], "%%MatrixMarket"))
        return "the first line is not a Matrix Market header (%%MatrixMarket matrix coordinate integer|real general)";
    if (words.size() != 5 || !same_word(words[1], "matrix"))
        return "the header is not \"%%MatrixMarket matrix coordinate integer|real general\"";
    if (!same_word(words[2], "coordinate"))
        return "the matrix is in " + words[2] + " format; only the coordinate format is read";
    if (!same_word(words[3], "integer") && !same_word(words[3], "real"))
        return "the matrix holds " + words[3] + " values; only integer and real values are read";
    if (!same_word(words[4], "general"))
        return "the matrix is " + words[4] + "; only general matrices are read";
    return "";
}

bool read_mtx_size(const char* line, size_t length, MtxSize* size)
{
    std::string text(line, length);
    const char* p = text.c_str();
    uint64_t numbers[3];
    for (uint64_t& number : numbers) {
        while (is_mtx_space(*p)) ++p;
        if (!read_index(p, number) || number >= (uint64_t{1} << 63)) return false;
        if (*p != '\0' && !is_mtx_space(*p)) return false;
    }
    while (is_mtx_space(*p)) ++p;
    if (*p != '\0') return false;
    *size = MtxSize{numbers[0], numbers[1], numbers[2]};
    return true;
}

bool is_blank_line(const char* line, size_t length)
{
    for (size_t k = 0; k < length; ++k)
        if (!is_mtx_space(line[k])) return false;
    return true;
}
