// Shared helpers for the tests: scratch folders, whole-file I/O and running
// the built tolbrane executable.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "p_libadvdata.h"
#include "p_libdata.h"

// A fresh folder under the system temp folder, removed with its contents when
// the object goes away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes text to path() + "/" + name and returns that path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& text);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// The names of the entries of a folder, sorted.
std::vector<std::string> names_in(const std::string& folder);

// Path of a file in tests/data.
std::string data_file(const std::string& name);

struct RunResult {
    std::string out;   // everything written to standard output
    int status;        // exit status (0..255), or 128 + the signal that ended it
    std::string err;   // standard error, when captured
};

// Runs tolbrane with the given arguments in folder `workdir`, standard error
// left alone.
RunResult run_tolbrane(const std::vector<std::string>& args, const std::string& workdir);

// How to start tolbrane beyond its arguments.
struct ToolLaunch {
    explicit ToolLaunch(std::string folder) : workdir(std::move(folder)) {}

    std::string workdir;
    std::vector<std::string> env;                       // NAME=value entries, replacing those inherited
    bool stderr_on_terminal = false;                    // a pseudo-terminal instead of a pipe
    unsigned short terminal_columns = 0;                // its window width; 0 leaves the size unknown
    std::vector<std::pair<int, uint64_t>> limits;       // setrlimit resource and value, in the child
    std::function<void(pid_t)> while_running;           // called once it has started
    std::string stdout_path;                            // standard output to this file instead
    bool stdout_append = false;                         // ... appended to it, as ">>" does
    std::string stderr_path;                            // standard error to this file instead
    std::optional<std::string> stdin_text;              // fed through a pipe as standard input
};

// Runs tolbrane capturing standard output and standard error (from a
// pseudo-terminal in raw mode when asked). A file-size limit makes writes
// beyond it fail rather than end the process.
RunResult run_tolbrane(const std::vector<std::string>& args, const ToolLaunch& options);


// One gene of an in-memory table; a NaN value is a missing one.
struct GeneRow {
    std::string id;
    std::string name;
    std::vector<float> values;
};

// A gene table built in memory the way the reader builds one (same blocks,
// shared column names, zero terminator), released with free_table.
class OwnedTable {
public:
    OwnedTable(const std::vector<GeneRow>& rows, const std::vector<std::string>& colnames);
    ~OwnedTable() { free_table(table_); }
    OwnedTable(const OwnedTable&) = delete;
    OwnedTable& operator=(const OwnedTable&) = delete;

    GeneTable get() const { return table_; }
    uint32_t size() const { return gene_count(table_); }

private:
    GeneTable table_;
};

// Genes over value rows kept by the object (rows may differ in length),
// closed by an all-zero record; records own nothing, so no free_table. Without
// masks a NaN value is missing, as the reader has it.
class RowTable {
public:
    explicit RowTable(std::vector<std::vector<float>> rows, std::vector<std::vector<uint8_t>> masks = {});
    GeneTable table() { return records_.data(); }
    GeneRecord* gene(size_t k) { return &records_[k]; }
    uint32_t size() const { return static_cast<uint32_t>(rows_.size()); }

private:
    std::vector<std::vector<float>> rows_;
    std::vector<std::vector<uint8_t>> masks_;
    std::vector<GeneRecord> records_;
};

// A freshly created association matrix, released on destruction.
class OwnedMatrix {
public:
    explicit OwnedMatrix(uint32_t n) : n_(n), cells_(create_assoc_matrix(n)) {}
    ~OwnedMatrix() { free_assoc_matrix(cells_, n_); }
    OwnedMatrix(const OwnedMatrix&) = delete;
    OwnedMatrix& operator=(const OwnedMatrix&) = delete;

    AssocMatrix get() const { return cells_; }
    // Row by row, as integers.
    std::vector<std::vector<int>> rows() const;

private:
    uint32_t n_;
    AssocMatrix cells_;
};

// The banner, and the banner with the settings echo of a run, as the tool
// prints them. Plain arrays, so that other files' static test parameters can
// use them whatever the order of initialisation.
extern const char kBanner[];
std::string run_echo(const std::string& threads, const std::string& in, const std::string& out,
                     const std::string& outf, const std::string& power, const std::string& threshold);
// The echo of "-i in" and nothing else.
std::string default_run_echo(const std::string& in);

// The help screen of the option table, as the tool prints it.
extern const char kHelpListing[];
// The lines the tool prints after the listing.
extern const char kHelpNotes[];

// A death-test pattern matching the assertion report of `expression` in `unit`.
std::string assertion_report(const std::string& expression, const std::string& unit);
