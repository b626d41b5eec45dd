#include "result_writers.h"
#include "result_file.h"
#include "text_buffer.h"
#include "value_text.h"

bool write_filtered_sparse(const char* path, const SparseTable& table, const std::vector<uint8_t>& linked)
{
    ResultFile file(path);
    return write_filtered_sparse(file, table, linked);
}

bool write_filtered_sparse(ResultFile& file, const SparseTable& table, const std::vector<uint8_t>& linked)
{
    TextBuffer out(file.stream());
    out.append("\"ID\"\t\"Name\"");
    for (const std::string& sample : table._samples) {
        out.append("\t\"", 2);
        out.append(sample.data(), sample.size());
        out.append("\"", 1);
    }
    out.append("\n", 1);
    const uint32_t samples = sparse_sample_count(table);
    for (uint32_t g = 0; g < sparse_gene_count(table); ++g) {
        if (linked[g] == 0) continue;
        out.append(table._ids[g].data(), table._ids[g].size());
        out.append("\t", 1);
        out.append(table._names[g].data(), table._names[g].size());
        uint64_t entry = table._starts[g];
        for (uint32_t s = 0; s < samples; ++s) {
            const bool listed = entry < table._starts[g + 1] && table._columns[entry] == s;
            char* const start = out.reserve(kValueTextRoom + 1);
            *start = '\t';
            char* const end = format_value(start + 1, listed ? table._values[entry++] : 0.0f);
            out.commit(static_cast<size_t>(end - start));
        }
        out.append("\n", 1);
    }
    return file.finish(out.flush());
}
