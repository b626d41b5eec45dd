#include <algorithm>

#include "lines_text.h"
#include "parallel_ranges.h"
#include "result_file.h"
#include "result_writers.h"
#include "text_buffer.h"
#include "value_text.h"

namespace {

// Text formatted by the threads at once, before it is handed on in order:
// slices of whole gene lines of about this many bytes each.
constexpr uint64_t kSliceBytes = uint64_t{1} << 20;
constexpr uint64_t kSlicesAtOnce = 16;

// Gene g's line: ID, name and every sample's value, 0 where none is listed.
template <typename Out>
void write_sparse_gene_line(Out& out, const SparseTable& table, uint32_t g, uint32_t samples)
{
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

}  // namespace

bool write_filtered_sparse(const char* path, const SparseTable& table, const std::vector<uint8_t>& linked)
{
    ResultFile file(path);
    return write_filtered_sparse(file, table, linked);
}

bool write_filtered_sparse(ResultFile& file, const SparseTable& table, const std::vector<uint8_t>& linked,
                           int32_t threads)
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
    const uint32_t n = sparse_gene_count(table);
    if (threads <= 1) {
        for (uint32_t g = 0; g < n; ++g)
            if (linked[g] != 0) write_sparse_gene_line(out, table, g, samples);
        return file.finish(out.flush());
    }
    // Lines of a few bytes a sample ("0" and a tab the most common).
    const uint64_t genes_per_slice = std::max<uint64_t>(1, kSliceBytes / (2 * uint64_t{samples} + 64));
    std::vector<LinesText> slices(kSlicesAtOnce);
    for (uint64_t start = 0; start < n; start += kSlicesAtOnce * genes_per_slice) {
        const uint64_t end = std::min<uint64_t>(n, start + kSlicesAtOnce * genes_per_slice);
        for_each_slice(threads, end - start, genes_per_slice, [&](uint64_t first, uint64_t last) {
            // Formatted apart and moved in: neighbouring slots share cache lines.
            LinesText text;
            for (uint64_t g = start + first; g < start + last; ++g)
                if (linked[g] != 0) write_sparse_gene_line(text, table, static_cast<uint32_t>(g), samples);
            slices[first / genes_per_slice] = std::move(text);
        });
        for (uint64_t s = 0; s < (end - start + genes_per_slice - 1) / genes_per_slice; ++s)
            if (slices[s].size() != 0) out.append(slices[s].data(), slices[s].size());  // an empty one has no text
    }
    return file.finish(out.flush());
}
