// Arbitrary file contents through the table reader, and whatever loads
// through the scorer and both writers, whose fast kernels must match their
// references byte for byte.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "p_libadvdata.h"
#include "p_libdata.h"
#include "references/writer_references.h"
#include "results/filtered_lines.h"
#include "results/pair_lines.h"
#include "results/text_buffer.h"

namespace {

constexpr uint32_t kMaxScoredGenes = 24;
constexpr uint32_t kMaxScoredColumns = 300;

const std::string& scratch_path()
{
    // In memory when /dev/shm is there: the file is rewritten for every input.
    static const std::string path = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/tolbrane-fuzz-table-XXXXXX";
        const int descriptor = mkstemp(pattern.data());
        if (descriptor < 0) std::abort();
        close(descriptor);
        return pattern;
    }();
    return path;
}

// What a kernel writes, through a memory stream.
template <typename Write>
std::string captured(Write write)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    write(stream);
    std::fclose(stream);
    std::string text(data, size);
    std::free(data);
    return text;
}

void check_writers(GeneTable table, uint32_t n, AssocMatrix MI)
{
    const std::string fast_pairs = captured([&](FILE* out) {
        TextBuffer buffer(out);
        write_pair_lines(buffer, table, n, MI);
        buffer.flush();
    });
    const std::string fast_filtered = captured([&](FILE* out) {
        TextBuffer buffer(out);
        write_filtered_lines(buffer, table, n, MI);
        buffer.flush();
    });
    if (fast_pairs != captured([&](FILE* out) { write_pair_lines_reference(out, table, n, MI); })) std::abort();
    if (fast_filtered != captured([&](FILE* out) { write_filtered_lines_reference(out, table, n, MI); })) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = scratch_path();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    GeneTable plain = nullptr;
    read_table(path.c_str(), &plain);
    if (plain != nullptr) free_table(plain);

    GeneTable table = nullptr;
    ReadReport report{};
    read_table_report(path.c_str(), &table, &report);
    (void)read_failure_text(report, path.c_str());
    (void)read_notes(report);
    if (table == nullptr) return 0;

    const uint32_t n = gene_count(table);
    if (n > 0 && n <= kMaxScoredGenes && table[0]._ncols <= kMaxScoredColumns) {
        AssocMatrix MI = create_assoc_matrix(n);
        const float threshold = 0.2f;
        build_mi_matrix(table, n, threshold, MI);
        check_writers(table, n, MI);
        free_assoc_matrix(MI, n);
    }
    free_table(table);
    return 0;
}
