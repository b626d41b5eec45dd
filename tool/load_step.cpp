#include "load_step.h"

#include <cstdio>
#include <new>
#include <string>

#include "diagnostics.h"

namespace {

constexpr uint32_t kMostScoredSamples = uint32_t{1} << 24;

void print_load_failure(const char* path, const std::string& reason)
{
    std::printf("ERROR: problems with data loading! Check consistency of %s\n", path);
    std::fflush(stdout);
    if (!reason.empty()) note(reason);
}

bool load_directory(const char* path, LoadedTable* loaded)
{
    std::string failure;
    try {
        auto sparse = std::make_unique<SparseTable>();
        if (read_10x_directory(path, sparse.get(), &failure)) {
            // Beyond 2^24 cells a joint count no longer fits the float the
            // scores are defined with.
            if (sparse_sample_count(*sparse) >= kMostScoredSamples)
                failure = std::string(path) + " has " + std::to_string(sparse_sample_count(*sparse)) +
                          " cells; at most 16777215 can be scored";
            else if (sparse_gene_count(*sparse) == 0)
                failure = std::string(path) + " lists no genes";
            else {
                loaded->sparse = std::move(sparse);
                return true;
            }
        }
    } catch (const std::bad_alloc&) {
        failure = std::string("not enough memory to load ") + path;
    }
    print_load_failure(path, failure);
    return false;
}

}  // namespace

uint32_t LoadedTable::gene_count() const { return sparse != nullptr ? sparse_gene_count(*sparse) : ::gene_count(genes); }

bool load_input(const RunSettings& settings, LoadedTable* loaded)
{
    if (is_10x_directory(settings._infile)) return load_directory(settings._infile, loaded);
    ReadReport report{};
    std::string failure;
    try {
        read_table_report(settings._infile, &loaded->genes, &report);
        if (loaded->genes == nullptr) failure = read_failure_text(report, settings._infile);
    } catch (const std::bad_alloc&) {
        loaded->genes = nullptr;
        failure = std::string("not enough memory to load ") + settings._infile;
    }
    if (loaded->genes == nullptr) {
        print_load_failure(settings._infile, failure);
        return false;
    }
    for (const std::string& text : read_notes(report)) note(text);
    return true;
}
