#include "filtered_lines.h"
#include "output.h"
#include "result_file.h"
#include "text_buffer.h"

bool write_filtered(const char* path, GeneTable gs, uint32_t n, AssocMatrix MI)
{
    ResultFile file(path);
    TextBuffer out(file.stream());
    out.append("\"ID\"\t\"Name\"");
    for (uint32_t k = 0; k < gs[0]._ncols; ++k) {
        out.append("\t\"", 2);
        out.append(gs[0]._colnames[k]);
        out.append("\"", 1);
    }
    out.append("\n", 1);
    write_filtered_lines(out, gs, n, MI);
    return file.finish(out.flush());
}
