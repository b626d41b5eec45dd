#include <cstdio>

#include "pair_lines.h"
#include "result_file.h"
#include "result_writers.h"
#include "text_buffer.h"

bool write_pairs(const char* path, GeneTable gs, uint32_t n, AssocMatrix MI)
{
    ResultFile file(path);
    TextBuffer out(file.stream());
    char header[64];
    out.append(header, static_cast<size_t>(std::snprintf(header, sizeof header, "%-14s\t%-14s\t%s\n", "\"ID1\"",
                                                         "\"ID2\"", "Correlation(*100)")));
    write_pair_lines(out, gs, n, MI);
    return file.finish(out.flush());
}
