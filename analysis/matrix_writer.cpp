#include "p_libadvdata.h"

#include <cstdio>

bool write_matrix(const char* path, GeneTable, uint32_t n, AssocMatrix MI)
{
    // Per cell five characters and a tab or the line end, plus the final zero.
    char* line = new char[6 * static_cast<size_t>(n) + 1];
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        delete[] line;
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; i < n && ok; ++i) {
        char* end = line;
        for (uint32_t j = 0; j < n; ++j) {
            if (j > 0) *end++ = '\t';
            end += std::snprintf(end, 6, "%5d", static_cast<int>(MI[i][j]));
        }
        *end++ = '\n';
        *end = '\0';
        ok = std::fputs(line, file) != EOF;
    }
    if (std::ferror(file)) ok = false;
    if (std::fclose(file) != 0) ok = false;
    delete[] line;
    return ok;
}
