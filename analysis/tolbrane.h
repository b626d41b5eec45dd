// Tolbrane's one header for its users. It brings in the gene table and its
// reader, the association builders, the statistics, sparse tables and the
// gene-range scorer (the p_lib*.h headers), and adds what a whole run needs:
// loading any input the tool reads, the options of a run, and the run itself,
// which writes the result files whole or not at all. The tool, the Python
// module and the R package all run through these.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "p_libadvdata.h"
#include "p_libdata.h"
#include "p_liblinks.h"
#include "p_libsparse.h"
#include "p_libutil.h"

// ---------------------------------------------------------------- loading

// How a load ended.
enum class LoadStatus : int32_t {
    kLoaded = 0,
    kMissing,         // the table, or a file a 10x directory needs, does not exist
    kUnreadable,      // it exists but cannot be opened or read (permissions, a directory, an I/O error)
    kMalformed,       // it was read but holds no table: no data lines, no header, a malformed 10x file
    kChanged,         // it changed while it was read; nothing was loaded
    kCompressed,      // compressed in a format other than gzip (bzip2, xz, zstd, zip)
    kOutOfMemory,     // an allocation failed
    kTooManySamples,  // 2^24 samples or more: a joint count would not fit the float scores are defined with
};

// Why a load failed: the status, errno where one applies (0 otherwise), the
// file at fault (the table, or one of a 10x directory's files), the 1-based
// line where the fault was found (0 when it is not on a line) and the reason
// as one line without a line end (as the tool notes it).
struct LoadFailure {
    LoadStatus status = LoadStatus::kLoaded;
    int error = 0;
    std::string file;
    uint64_t line = 0;
    std::string message;
};

// A table of genes x samples in one of two forms: gene records (a
// tab-separated table, or a caller's array) or a sparse table (a 10x
// directory, or a caller's compressed rows), with the notes its load made and
// the files it was read from.
class InputTable {
public:
    InputTable();
    InputTable(InputTable&& other) noexcept;
    InputTable& operator=(InputTable&& other) noexcept;
    InputTable(const InputTable&) = delete;
    InputTable& operator=(const InputTable&) = delete;
    ~InputTable();

    // A table of gene records. With `owned` the table is released with
    // free_table when this goes; otherwise the caller keeps it alive.
    static InputTable of_genes(GeneTable genes, bool owned);
    // A sparse table, taken over.
    static InputTable of_sparse(SparseTable&& sparse);
    // Gene records over values the caller supplies: fill(rows) writes the
    // genes x samples values gene after gene (row-major), NaN where a value
    // is missing. Texts that are not given (empty lists) are empty.
    static InputTable of_values(uint32_t genes, uint32_t samples, std::vector<std::string> ids,
                                std::vector<std::string> names, std::vector<std::string> sample_names,
                                const std::function<void(float* rows)>& fill);

    bool empty() const { return genes_ == nullptr && sparse_ == nullptr; }
    uint32_t gene_count() const;
    uint32_t sample_count() const;
    // The records, or null for a sparse table.
    GeneTable genes() const { return genes_; }
    // The sparse table, or null.
    const SparseTable* sparse() const { return sparse_.get(); }
    // Texts of gene g and sample column k.
    const char* id(uint32_t g) const;
    const char* name(uint32_t g) const;
    const char* sample(uint32_t k) const;

    // What a good load noted, one line each: a header cut at a NUL byte,
    // value fields that were not plain numbers, lines of another width.
    const std::vector<std::string>& notes() const { return notes_; }
    // Every file the load read, as it was named.
    const std::vector<std::string>& source_files() const { return sources_; }

    // The table binned for scoring on `threads` threads; null when it cannot
    // be (genes of differing lengths, no samples, 2^24 samples or more). With
    // BinnedSamples::InPlace a sparse table's binned form reads what it can
    // in the table, which must then outlive it.
    BinnedTable* binned(int32_t threads = 1, BinnedSamples samples = BinnedSamples::Copied) const;
    // Gives the sparse form its arrays back, emptied (for a caller that takes
    // them over); the table is empty afterwards.
    std::unique_ptr<SparseTable> release_sparse();

private:
    friend bool load_input_table(const char* path, InputTable* table, LoadFailure* failure, int32_t threads);

    struct ArrayRecords;
    GeneTable genes_ = nullptr;
    bool owns_genes_ = false;
    std::unique_ptr<ArrayRecords> arrays_;  // the records of of_values
    std::unique_ptr<SparseTable> sparse_;
    std::vector<std::string> notes_;
    std::vector<std::string> sources_;
};

// Reads the input at path: a 10x directory (matrix.mtx, features.tsv or
// genes.tsv, barcodes.tsv, each possibly as NAME.gz), or else a tab-separated
// table, plain or gzip-compressed. On success fills *table (replacing what it
// held) and returns true; otherwise leaves *table empty, fills *failure and
// returns false. A table of 2^24 samples or more, dense or sparse, is refused.
// A table's values are parsed on `threads` threads.
bool load_input_table(const char* path, InputTable* table, LoadFailure* failure, int32_t threads);
inline bool load_input_table(const char* path, InputTable* table, LoadFailure* failure)
{
    return load_input_table(path, table, failure, 1);
}

// The failure's message, naming its file where the message does not ("cannot
// load FILE: no data lines"): for callers whose reader does not know the path.
std::string load_failure_text(const LoadFailure& failure);

// The name LoadStatus has in messages and in the bindings' error classes:
// "missing", "unreadable", "malformed", "changed", "compressed",
// "out_of_memory", "too_many_samples" ("loaded" for kLoaded).
const char* load_status_name(LoadStatus status);

// ---------------------------------------------------------------- matrices

// Makes the n x n bytes at `cells` a freshly created matrix, as
// create_assoc_matrix makes one (all zero, diagonal 1), clearing them on up
// to `threads` threads (a large block is asked for as huge pages), and
// returns the row pointers into them: for a caller that holds the cells.
// When keep_going is given it is called on the calling thread between
// blocks of about 16 MB; once it returns false the clearing stops and no
// rows are returned (for a caller that looks for interrupts meanwhile).
std::vector<int8_t*> assoc_matrix_in(int8_t* cells, uint32_t n, int32_t threads,
                                     bool (*keep_going)(void* context) = nullptr, void* context = nullptr);

// The pairs a matrix marks as linked (lower cell nonzero), first < second, in
// the pair list's order, each with its upper cell: what write_pairs lists.
MiLinkArrays matrix_links(AssocMatrix MI, uint32_t n);

// Removes from `links` (a binned table's links in the pair list's order, as
// collect_mi_links gives them) every link the data processing inequality
// removes at `tolerance` (0 <= tolerance < 1; see RunOptions::dpi), judging
// all triangles before any removal, on up to `threads` threads. Returns how
// many went; throws std::invalid_argument for another tolerance or links
// out of that order.
uint64_t dpi_filter_links(const BinnedTable* table, MiLinkArrays* links, double tolerance, int32_t threads);

// ---------------------------------------------------------------- a run

// The options of one run; init_run_options sets the defaults.
struct RunOptions {
    float threshold;   // a pair links when its score is strictly greater (0.95)
    int32_t threads;   // worker threads (2); below 1 runs one, and more than can be used are not started
    // Called about ten times a second with the pairs done and the pairs in
    // all; returning false stops the run. May be null.
    bool (*progress)(void* context, uint64_t done, uint64_t total);
    void* context;     // passed to progress
    // When not null and set (from any thread, or a signal handler), the run
    // stops within about a tenth of a second.
    const std::atomic<bool>* stop;
    // Draws the tool's progress line on standard error while the pairs are
    // scored, when standard error is a terminal and scoring takes more than
    // about a second.
    bool progress_line;
    // A false discovery rate, 0 < fdr < 1: the pairs listed are those whose
    // Benjamini-Hochberg q-value over all n(n-1)/2 pairs is at most fdr (and,
    // with fdr_keeps_threshold, whose score is above the threshold as well).
    // 0 lists by the threshold alone.
    double fdr = 0.0;
    bool fdr_keeps_threshold = false;
    // Network outputs. dpi: the tolerance of the data processing inequality
    // filter, applied to the listed links before anything is written (NaN:
    // no filter; see network/dpi.h). command_line and input_name (may be
    // null) are shown by the report; without input_name it names the files read.
    double dpi = NAN;
    const char* command_line = nullptr;
    const char* input_name = nullptr;
};

// Threshold 0.95, 2 threads, no progress callback, no stop flag, no progress
// line, no DPI filter.
void init_run_options(RunOptions* options);

// What happens to a result file that cannot be written at all (its folder is
// missing or read-only): the tool sends it to standard output with a note on
// standard error; the bindings want an exception before anything is scored.
enum class Unwritable { kStandardOutput, kThrow };

// A result file that can be neither created nor opened: the path, errno (0
// when the reason is not an error number) and the reason.
class UnwritableResult : public std::runtime_error {
public:
    UnwritableResult(const std::string& path, int error, const std::string& reason)
        : std::runtime_error("cannot write " + path + ": " + reason), path_(path), error_(error) {}
    const std::string& path() const { return path_; }
    int error() const { return error_; }

private:
    std::string path_;
    int error_;
};

// Where a run writes. Each result is written to a hidden temporary file
// beside it and renamed over the name only once complete, so an old result
// is either replaced whole or left as it was; a name of the process's own
// streams (/dev/stdout, /dev/fd/N, ...) is written through that stream.
struct ResultPaths {
    const char* pairs;     // the pair list
    const char* filtered;  // the filtered table
    Unwritable unwritable;
    const char* edges = nullptr;  // the edge table of the listed pairs, when not null
    // Optional results, null when not wanted: the HTML report of the run, the
    // links as GraphML and the node table (tab-separated).
    const char* report = nullptr;
    const char* graphml = nullptr;
    const char* nodes = nullptr;
};

// How a run ended. When memory does not suffice or the run is stopped,
// nothing is written and old results stay as they were.
struct RunOutcome {
    bool enough_memory = true;
    bool stopped = false;
    bool pairs_written = false;     // the pair list was written whole
    bool filtered_written = false;  // the filtered table was written whole
    int pairs_error = 0;            // errno of a failed write, where one is known
    int filtered_error = 0;
    uint64_t links = 0;             // pairs listed
    uint64_t needed_bytes = 0;      // when memory did not suffice: what the scoring would allocate
    uint64_t available_bytes = 0;   // and what the machine or an address-space limit leaves
    // Of the links, those whose first gene has at most two samples (and at
    // most a tenth of them) outside its most frequent bin: such a gene scores
    // high with any gene that shares those samples, by chance alone.
    uint64_t rare_first_links = 0;
    bool edges_written = false;     // the edge table was written whole (when one was asked for)
    int edges_error = 0;
    // With a false discovery rate: the pairs tested (all n(n-1)/2), those
    // significant, and the largest p-value among them (0 when none is).
    uint64_t tested_pairs = 0;
    uint64_t significant_pairs = 0;
    double p_cutoff = 0.0;
    // The optional results: each written whole (false when not asked for),
    // and errno of a failed write.
    bool report_written = false;
    bool graphml_written = false;
    bool nodes_written = false;
    int report_error = 0;
    int graphml_error = 0;
    int nodes_error = 0;
    uint64_t dpi_removed = 0;       // links the DPI filter removed before writing
};

// The result name the tool derives from an input path: the path with
// `suffix` (".mi", ".flt") appended, a directory (a 10x one) first losing its
// trailing slashes, so that the results go beside it.
std::string derived_result_path(const char* input, const char* suffix);

// Marks path as a result name derived from the input's rather than given by
// the user (`option` names where it would have been given, e.g. "-o"): such a
// result is never created or replaced as a file in /dev or /proc, and goes to
// standard output instead, or is refused when unwritable results throw.
void mark_derived_result_path(const char* path, const char* option);

// Installs handlers for SIGINT, SIGTERM and SIGHUP (each that is not
// ignored) that remove the temporary result file being written and the
// progress line, then end the process by the same signal. For programs that
// own their signals, as the tool does.
void install_interrupt_cleanup();

// Writes "tolbrane: TEXT" and a line end on standard error: how the tool and
// the library tell a person what they noticed.
void print_note(const std::string& text);

// The files a load of `input` reads: the table itself, or every name a 10x
// directory's reader could take (matrix.mtx, features.tsv, genes.tsv and
// barcodes.tsv, each plain and .gz), existing or not.
std::vector<std::string> input_file_names(const char* input);

// The result paths' reason to refuse a run, as the ERROR line the tool prints
// (with its line end), or empty when they are safe: a result that names one
// of the input's files (any spelling, links included; the pair list's path
// first; for a 10x directory also a name it does not hold yet, which a later
// read would take in place of the one it holds), then both results naming
// one file. *reason (when not null) receives why, as one line for a person.
std::string result_path_conflict(const char* input, const char* pairs, const char* filtered,
                                 std::string* reason = nullptr);
// The same over the optional results as well (report, GraphML, node table;
// null ones are passed over): each is checked against the input's files, and
// against every result before it.
std::string result_path_conflict(const char* input, const ResultPaths& paths, std::string* reason = nullptr);

// result_path_conflict for the edge table (null for none): the ERROR line
// when it names one of the input's files or the same file as another result.
std::string edges_path_conflict(const char* input, const char* pairs, const char* filtered, const char* edges,
                                std::string* reason = nullptr);

// Scores every pair of the table's genes and writes the pair list and the
// filtered table. The pair list is written as rows are scored, in its order;
// no n x n matrix is held, so memory grows with the genes and the values.
// Throws UnwritableResult (before anything is scored) for a result that
// cannot be written at all when paths.unwritable is kThrow.
RunOutcome write_run_results(const InputTable& table, const ResultPaths& paths, const RunOptions& options);

// The result files of a run whose links come from elsewhere (other
// processes, say), in the pair list's order, a block at a time. The pair list
// is opened at once, and so is the filtered table when unwritable results
// throw; an unfinished or discarded run leaves old results as they were.
class RunResultFiles {
public:
    // Throws UnwritableResult as write_run_results does.
    RunResultFiles(const InputTable& table, const ResultPaths& paths);
    // With the run's options, which the optional results need: threshold,
    // threads, DPI tolerance, command line and input name. With a DPI
    // tolerance the links are held and the pair list written at finish.
    RunResultFiles(const InputTable& table, const ResultPaths& paths, const RunOptions& options);
    ~RunResultFiles();
    RunResultFiles(const RunResultFiles&) = delete;
    RunResultFiles& operator=(const RunResultFiles&) = delete;

    // Appends the links' lines (first < second < genes, in the list's order).
    void add(const MiLink* links, size_t count);
    // The p- and q-values of the links added so far, one each in their order
    // (q NaN where none was computed), for the GraphML file and the report.
    void add_significance(std::vector<double> p, std::vector<double> q);
    // An MiLinkSink over a RunResultFiles.
    static bool sink(void* context, const MiLink* links, size_t count);
    // Puts the pair list in place, then writes the filtered table of the
    // genes that took part; the outcome's written flags and errors say how
    // each went; the table's lines are formatted on `threads` threads.
    // Finishing twice is an error.
    RunOutcome finish(int32_t threads = 1);
    // Drops both files: temporary files go, old results stay.
    void discard();

private:
    // Hands the run's binned table to the optional results, which read it.
    friend RunOutcome write_run_results(const InputTable& table, const ResultPaths& paths, const RunOptions& options);
    struct Files;
    struct Network;
    const InputTable& table_;
    ResultPaths paths_;
    std::unique_ptr<Files> files_;
    std::unique_ptr<Network> network_;  // the optional results, when any is asked for
};

// ---------------------------------------------------------------- significance

// The scan of the pairs (j, i), first <= j < last, j < i, for the test of
// every pair at log2_level (SignificanceSelection::level), on `threads`
// threads, as bytes for another process: a range of first genes scanned
// anywhere. False when *stop was set meanwhile.
bool significance_scan_bytes(const BinnedTable* table, uint32_t first, uint32_t last, double log2_level,
                             int32_t threads, const std::atomic<bool>* stop, std::vector<uint8_t>* bytes);

// The pairs of a binned table whose Benjamini-Hochberg q-value over all
// n(n-1)/2 pairs is at most a false discovery rate, found from scans of
// ranges of first genes taken anywhere (significance_scan_bytes) and added
// here in order, then one global step. The table must outlive it.
class SignificanceSelection {
public:
    // Throws std::invalid_argument unless 0 < fdr < 1.
    SignificanceSelection(const BinnedTable* table, double fdr);
    ~SignificanceSelection();
    SignificanceSelection(const SignificanceSelection&) = delete;
    SignificanceSelection& operator=(const SignificanceSelection&) = delete;

    // The level the scans are to be taken at (log2 of a p-value).
    double level() const;
    double fdr() const;
    // The pairs tested: n(n-1)/2.
    uint64_t tested() const;
    // Scans of the table so far (more than one when the first level was too low).
    uint32_t scans() const;
    // Adds one range's scan, ranges in the table's order; throws
    // std::invalid_argument for bytes that hold no scan.
    void add(const uint8_t* bytes, size_t size);
    // The global step over the scans added. True when the significant pairs
    // are known; false when every range must be scanned again at level(),
    // now higher (the scans added so far are dropped).
    bool resolve(int32_t threads);
    // The whole procedure on this machine: scans and steps until resolved.
    // False when *stop was set meanwhile.
    bool run(int32_t threads, const std::atomic<bool>* stop);
    bool resolved() const;
    // Once resolved: the significant pairs in the pair list's order, each
    // with log2 of its p-value and its q-value; and the p-value cut-off (0
    // when none is significant).
    size_t significant() const;
    uint32_t first(size_t k) const;
    uint32_t second(size_t k) const;
    double log2_p(size_t k) const;
    double q(size_t k) const;
    double cutoff() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The links a run lists, each with the values its edge-table row shows:
// the pair list's cell, both scores, the mutual information in bits, its
// expectation under the null, log2 of the p-value, and the q-value (NaN
// when the links were not chosen by a false discovery rate).
struct TestedLinkArrays {
    MiLinkArrays links;
    std::vector<double> score, reverse_score, mi_bits, expected_mi, log2_p, q;
};

// The links a run with `options` lists (by its false discovery rate, the
// threshold where options.fdr_keeps_threshold or no rate is given, and its
// DPI tolerance), in the pair list's order, with their edge values; scored
// with `scoring`. A resolved selection (may be null) spares the test. False
// when the scoring or *options.stop stopped it.
bool tested_links(const BinnedTable* table, const RunOptions& options, const MiSettings& scoring,
                  const SignificanceSelection* resolved, TestedLinkArrays* tested);

// The result files of a run whose links come from elsewhere, the edge table
// included, listed either by a threshold (add) or by a resolved
// SignificanceSelection (add_significant): the tool's files of that run.
// All are opened at once; the table and its binned form must outlive it.
class TestedRunFiles {
public:
    // Throws UnwritableResult as write_run_results does.
    TestedRunFiles(const InputTable& table, const BinnedTable* binned, const ResultPaths& paths,
                   const RunOptions& options);
    ~TestedRunFiles();
    TestedRunFiles(const TestedRunFiles&) = delete;
    TestedRunFiles& operator=(const TestedRunFiles&) = delete;

    // Appends links above the threshold (first < second, the list's order).
    void add(const MiLink* links, size_t count);
    // Takes the links of a resolved selection, scoring their rows with
    // `scoring`; false when the scoring stopped.
    bool add_significant(const SignificanceSelection& selection, const MiSettings& scoring);
    // Filters (DPI) and writes every file; see RunResultFiles::finish.
    RunOutcome finish();
    // Drops every file: temporary files go, old results stay.
    void discard();

private:
    struct State;
    std::unique_ptr<State> state_;
};
