// A whole run: the table binned, its pairs scored on the run's threads, and
// the result files written as the rows are scored.
#include <memory>
#include <new>

#include "memory_check.h"
#include "progress_line.h"
#include "tested_run.h"
#include "results/pair_list_file.h"
#include "results/result_file.h"
#include "results/result_writers.h"
#include "run_network.h"
#include "tolbrane.h"

namespace {

using BinnedHandle = std::unique_ptr<BinnedTable, decltype(&free_binned_table)>;

// What the scoring's progress callback needs: the caller's callback, its stop
// flag and the progress line.
struct ProgressRelay {
    const RunOptions* options;
    ProgressLine* line;
    bool stopped = false;

    static bool report(void* context, uint64_t done, uint64_t total)
    {
        auto* relay = static_cast<ProgressRelay*>(context);
        const RunOptions& options = *relay->options;
        if (relay->line != nullptr) ProgressLine::report(relay->line, done, total);
        if ((options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) ||
            (options.progress != nullptr && !options.progress(options.context, done, total)))
            relay->stopped = true;
        return !relay->stopped;
    }
};

MiSettings scoring_settings(const RunOptions& options, ProgressRelay& relay)
{
    MiSettings mi;
    init_mi_settings(&mi);
    mi._threads = options.threads;
    mi._progress = ProgressRelay::report;
    mi._context = &relay;
    return mi;
}

ProgressLine progress_line_of(const RunOptions& options)
{
    return options.progress_line ? ProgressLine::on_standard_error()
                                 : ProgressLine(2, false, std::chrono::milliseconds(0));
}

// A run that does not start: the scoring would allocate `needed` bytes.
RunOutcome too_little_memory(uint64_t needed)
{
    RunOutcome outcome;
    outcome.enough_memory = false;
    outcome.needed_bytes = needed;
    outcome.available_bytes = memory_available();
    return outcome;
}

// A table the binned form cannot take (genes of differing lengths, which
// only a caller's own records can have): the whole matrix, then both writers
// over it.
RunOutcome through_the_matrix(const InputTable& table, const ResultPaths& paths, const RunOptions& options)
{
    const uint32_t n = table.gene_count();
    RunOutcome outcome;
    if (!matrix_fits_in_memory(n)) return too_little_memory(matrix_bytes(n));
    AssocMatrix MI = nullptr;
    try {
        MI = create_assoc_matrix(n);
        ProgressLine progress = progress_line_of(options);
        ProgressRelay relay{&options, &progress};
        progress.start();
        const bool finished = build_mi_matrix_with(table.genes(), n, options.threshold, MI, scoring_settings(options, relay));
        progress.finish();
        if (finished) {
            outcome.pairs_written = write_pairs(paths.pairs, table.genes(), n, MI);
            outcome.filtered_written = write_filtered(paths.filtered, table.genes(), n, MI);
        } else {
            outcome.stopped = true;
        }
    } catch (const std::bad_alloc&) {
        outcome = RunOutcome{};
        outcome.enough_memory = false;
    }
    if (MI != nullptr) free_assoc_matrix(MI, n);
    return outcome;
}

// The scorer's links on their way to the files, counting those whose first
// gene is rare (rare_first_gene).
struct CountingSink {
    RunResultFiles* files;
    const BinnedTable* binned;
    uint64_t rare = 0;

    static bool take(void* context, const MiLink* links, size_t count)
    {
        auto* sink = static_cast<CountingSink*>(context);
        for (size_t k = 0; k < count; ++k) sink->rare += rare_first_gene(*sink->binned, links[k]._first);
        sink->files->add(links, count);
        return true;
    }
};

}  // namespace

void init_run_options(RunOptions* options)
{
    *options = RunOptions{};
    options->threshold = 0.95f;
    options->threads = 2;
    options->progress = nullptr;
    options->context = nullptr;
    options->stop = nullptr;
    options->progress_line = false;
}

struct RunResultFiles::Files {
    std::unique_ptr<PairListFile> pairs;
    std::unique_ptr<ResultFile> filtered;  // opened at once when unwritable results throw
    bool finished = false;
};

struct RunResultFiles::Network : RunNetworkOutputs {
    using RunNetworkOutputs::RunNetworkOutputs;
};

namespace {

RunOptions default_options()
{
    RunOptions options;
    init_run_options(&options);
    return options;
}

}  // namespace

RunResultFiles::RunResultFiles(const InputTable& table, const ResultPaths& paths)
    : RunResultFiles(table, paths, default_options())
{
}

RunResultFiles::RunResultFiles(const InputTable& table, const ResultPaths& paths, const RunOptions& options)
    : table_(table), paths_(paths), files_(std::make_unique<Files>())
{
    const InputTable* source = &table_;
    files_->pairs = std::make_unique<PairListFile>(
        paths.pairs, table.gene_count(), [source](uint32_t g) { return source->id(g); }, paths.unwritable);
    if (paths.unwritable == Unwritable::kThrow)
        files_->filtered = std::make_unique<ResultFile>(paths.filtered, Unwritable::kThrow);
    if (RunNetworkOutputs::wanted(paths, options)) network_ = std::make_unique<Network>(table, paths, options);
}

RunResultFiles::~RunResultFiles() = default;

void RunResultFiles::add_significance(std::vector<double> p, std::vector<double> q)
{
    if (network_ != nullptr) network_->hold_significance(std::move(p), std::move(q));
}

void RunResultFiles::add(const MiLink* links, size_t count)
{
    if (files_->finished) throw std::logic_error("the result files are finished");
    if (network_ != nullptr) network_->hold(links, count);
    if (network_ == nullptr || !network_->holds_pair_list()) files_->pairs->add(links, count);
}

bool RunResultFiles::sink(void* context, const MiLink* links, size_t count)
{
    static_cast<RunResultFiles*>(context)->add(links, count);
    return true;
}

RunOutcome RunResultFiles::finish(int32_t threads)
{
    if (files_->finished) throw std::logic_error("the result files are finished");
    files_->finished = true;
    RunOutcome outcome;
    if (network_ != nullptr) {
        std::vector<MiLink> listed;
        network_->prepare(table_, listed, outcome);
        if (network_->holds_pair_list()) files_->pairs->add(listed.data(), listed.size());
    }
    outcome.links = files_->pairs->links();
    errno = 0;
    outcome.pairs_written = files_->pairs->finish(true);
    if (!outcome.pairs_written) outcome.pairs_error = errno;
    const std::vector<uint8_t>& linked = files_->pairs->linked();
    if (files_->filtered == nullptr) files_->filtered = std::make_unique<ResultFile>(paths_.filtered, paths_.unwritable);
    errno = 0;
    outcome.filtered_written = table_.sparse() != nullptr
                                   ? write_filtered_sparse(*files_->filtered, *table_.sparse(), linked, threads)
                                   : write_filtered_genes(*files_->filtered, table_.genes(), table_.gene_count(), linked,
                                                          threads);
    if (!outcome.filtered_written) outcome.filtered_error = errno;
    if (network_ != nullptr) network_->write(table_, outcome, outcome);
    return outcome;
}

void RunResultFiles::discard()
{
    files_->pairs.reset();
    files_->filtered.reset();
    if (network_ != nullptr) network_->discard();
    files_->finished = true;
}

RunOutcome write_run_results(const InputTable& table, const ResultPaths& paths, const RunOptions& options)
{
    RunOutcome outcome;
    BinnedHandle binned(nullptr, free_binned_table);
    try {
        // The table outlives the run, so a 10x table's binned form need not
        // copy the samples it can read there (a gigabyte at 20,000 x 100,000).
        binned.reset(table.binned(options.threads, BinnedSamples::InPlace));
    } catch (const std::bad_alloc&) {
        outcome.enough_memory = false;
        return outcome;
    }
    if (binned == nullptr) return through_the_matrix(table, paths, options);
    const uint32_t n = table.gene_count();
    const uint64_t needed = mi_links_bytes(binned.get(), options.threads) + n;
    if (!fits_in_memory(needed)) return too_little_memory(needed);
    try {
        if (options.fdr > 0.0 || paths.edges != nullptr) {
            ProgressLine progress = progress_line_of(options);
            ProgressRelay relay{&options, &progress};
            progress.start();
            outcome = write_tested_run_results(table, *binned, paths, options, scoring_settings(options, relay));
            progress.finish();
            return outcome;
        }
        RunResultFiles files(table, paths, options);
        ProgressLine progress = progress_line_of(options);
        ProgressRelay relay{&options, &progress};
        progress.start();
        CountingSink sink{&files, binned.get()};
        const bool finished = score_mi_links(binned.get(), options.threshold, 0, n, scoring_settings(options, relay),
                                             CountingSink::take, &sink);
        progress.finish();
        if (files.network_ != nullptr)
            files.network_->adopt_binned(binned.release());  // read again by the report, its prepared form included
        binned.reset();
        if (!finished) {
            files.discard();
            outcome.stopped = true;
            return outcome;
        }
        outcome = files.finish(options.threads);
        outcome.rare_first_links = sink.rare;
    } catch (const std::bad_alloc&) {
        outcome = RunOutcome{};
        outcome.enough_memory = false;
    }
    return outcome;
}
