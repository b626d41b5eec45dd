#include "filtered_lines.h"
#include "linked_genes.h"
#include "result_file.h"
#include "result_writers.h"
#include "text_buffer.h"

bool write_filtered(const char* path, GeneTable gs, uint32_t n, AssocMatrix MI)
{
    return write_filtered_genes(path, gs, n, linked_genes(n, MI));
}

bool write_filtered_genes(const char* path, GeneTable gs, uint32_t n, const std::vector<uint8_t>& linked)
{
    ResultFile file(path);
    return write_filtered_genes(file, gs, n, linked);
}

bool write_filtered_genes(ResultFile& file, GeneTable gs, uint32_t n, const std::vector<uint8_t>& linked)
{
    TextBuffer out(file.stream());
    out.append("\"ID\"\t\"Name\"");
    for (uint32_t k = 0; k < gs[0]._ncols; ++k) {
        out.append("\t\"", 2);
        out.append(gs[0]._colnames[k]);
        out.append("\"", 1);
    }
    out.append("\n", 1);
    write_filtered_genes(out, gs, n, linked);
    return file.finish(out.flush());
}
