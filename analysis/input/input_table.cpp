// Loading any input the tool reads, and the table it gives.
#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <string>
#include <utility>

#include "input/array_records.h"
#include "input/load_failure.h"
#include "table/table_load.h"
#include "table/tenx/tenx_files.h"
#include "table/tenx/tenx_reader.h"
#include "tolbrane.h"

namespace {

bool load_directory(const char* path, InputTable* table, std::vector<std::string>* notes, LoadFailure* failure,
                    int32_t threads)
{
    SparseTable sparse;
    if (!read_10x_files(path, &sparse, failure, notes, threads)) return false;
    if (sparse_gene_count(sparse) == 0) {
        *failure = load_failure(LoadStatus::kMalformed, path, 0, std::string(path) + " lists no genes");
        return false;
    }
    *table = InputTable::of_sparse(std::move(sparse));
    return true;
}

// A directory that is not a 10x one: why not, rather than only that it is a
// directory.
LoadFailure directory_failure(const char* path)
{
    const std::string directory = tenx_directory_name(path);
    struct stat info;
    for (const char* name : {"/matrix.mtx", "/matrix.mtx.gz"})
        if (::stat((directory + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return load_failure(LoadStatus::kUnreadable, directory + name, 0, directory + name + " is a directory",
                                EISDIR);
    return load_failure(LoadStatus::kUnreadable, path, 0,
                        std::string(path) + " is a directory without matrix.mtx or matrix.mtx.gz: not a table, nor "
                                            "a 10x directory",
                        EISDIR);
}

}  // namespace

InputTable::InputTable(InputTable&& other) noexcept { *this = std::move(other); }

InputTable& InputTable::operator=(InputTable&& other) noexcept
{
    if (this == &other) return *this;
    if (owns_genes_ && genes_ != nullptr) free_table(genes_);
    genes_ = std::exchange(other.genes_, nullptr);
    owns_genes_ = std::exchange(other.owns_genes_, false);
    sparse_ = std::move(other.sparse_);
    arrays_ = std::move(other.arrays_);
    notes_ = std::move(other.notes_);
    sources_ = std::move(other.sources_);
    return *this;
}

InputTable::~InputTable()
{
    if (owns_genes_ && genes_ != nullptr) free_table(genes_);
}

InputTable::InputTable() = default;

InputTable InputTable::of_genes(GeneTable genes, bool owned)
{
    InputTable table;
    table.genes_ = genes;
    table.owns_genes_ = owned;
    return table;
}

InputTable InputTable::of_sparse(SparseTable&& sparse)
{
    InputTable table;
    table.sparse_ = std::make_unique<SparseTable>(std::move(sparse));
    return table;
}

uint32_t InputTable::gene_count() const
{
    if (sparse_ != nullptr) return sparse_gene_count(*sparse_);
    return genes_ != nullptr ? ::gene_count(genes_) : 0;
}

uint32_t InputTable::sample_count() const
{
    if (sparse_ != nullptr) return sparse_sample_count(*sparse_);
    return genes_ != nullptr && genes_[0]._values != nullptr ? genes_[0]._ncols : 0;
}

const char* InputTable::id(uint32_t g) const { return sparse_ ? sparse_->_ids[g].c_str() : genes_[g]._id; }

const char* InputTable::name(uint32_t g) const { return sparse_ ? sparse_->_names[g].c_str() : genes_[g]._name; }

const char* InputTable::sample(uint32_t k) const
{
    return sparse_ ? sparse_->_samples[k].c_str() : genes_[0]._colnames[k];
}

BinnedTable* InputTable::binned(int32_t threads, BinnedSamples samples) const
{
    if (sparse_ != nullptr) return bin_sparse_table(*sparse_, threads, samples);
    const uint32_t n = gene_count();
    return bin_gene_table(genes_, n, threads);
}

std::unique_ptr<SparseTable> InputTable::release_sparse()
{
    notes_.clear();
    sources_.clear();
    return std::move(sparse_);
}

bool load_input_table(const char* path, InputTable* table, LoadFailure* failure, int32_t threads)
{
    *table = InputTable();
    *failure = LoadFailure();
    InputTable loaded;
    try {
        if (is_10x_directory(path)) {
            std::vector<std::string> notes;
            if (!load_directory(path, &loaded, &notes, failure, threads)) return false;
            loaded.notes_ = std::move(notes);
            TenxFiles files;
            LoadFailure ignored;
            if (find_tenx_files(tenx_directory_name(path), &files, &ignored))
                loaded.sources_ = {files.matrix, files.features, files.barcodes};
        } else {
            GeneTable genes = nullptr;
            ReadReport report{};
            LoadTuning tuning;
            tuning.threads = threads > 1 ? static_cast<uint32_t>(threads) : 1;
            load_table(path, &genes, &report, tuning);
            if (genes == nullptr) {
                *failure = report._failure == kReadIsDirectory ? directory_failure(path)
                                                               : table_load_failure(report, path);
                return false;
            }
            loaded = InputTable::of_genes(genes, true);
            loaded.notes_ = read_notes(report);
            loaded.sources_ = {path};
        }
    } catch (const std::bad_alloc&) {
        *failure = load_failure(LoadStatus::kOutOfMemory, path, 0, std::string("not enough memory to load ") + path);
        return false;
    }
    // Beyond 2^24 samples a joint count no longer fits the float the scores
    // are defined with.
    if (loaded.sample_count() >= kMiSampleLimit) {
        const std::string kind = loaded.sparse() != nullptr ? " cells" : " samples";
        *failure = load_failure(LoadStatus::kTooManySamples, path, 0,
                                std::string(path) + " has " + std::to_string(loaded.sample_count()) + kind +
                                    "; at most " + std::to_string(kMiSampleLimit - 1) + " can be scored");
        return false;
    }
    *table = std::move(loaded);
    return true;
}

std::string load_failure_text(const LoadFailure& failure)
{
    if (failure.message.find(failure.file) != std::string::npos) return failure.message;
    return "cannot load " + failure.file + (failure.message.empty() ? "" : ": " + failure.message);
}

const char* load_status_name(LoadStatus status)
{
    switch (status) {
    case LoadStatus::kLoaded: return "loaded";
    case LoadStatus::kMissing: return "missing";
    case LoadStatus::kUnreadable: return "unreadable";
    case LoadStatus::kMalformed: return "malformed";
    case LoadStatus::kChanged: return "changed";
    case LoadStatus::kCompressed: return "compressed";
    case LoadStatus::kOutOfMemory: return "out_of_memory";
    case LoadStatus::kTooManySamples: return "too_many_samples";
    }
    return "unknown";
}
