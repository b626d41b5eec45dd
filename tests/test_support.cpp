#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tolbrane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::file(const std::string& name) const { return path_ + "/" + name; }

std::string ScratchDir::write(const std::string& name, const std::string& text) const
{
    write_file(file(name), text);
    return file(name);
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::string data_file(const std::string& name) { return std::string(TEST_DATA_DIR) + "/" + name; }

RunResult run_tolbrane(const std::vector<std::string>& args, const std::string& workdir)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        if (chdir(workdir.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(TOLBRANE_BIN));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(TOLBRANE_BIN, argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    RunResult result{"", -1, ""};
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(got));
    close(pipe_ends[0]);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

RunResult run_tolbrane(const std::vector<std::string>& args, const ToolLaunch& options)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
    if (options.stderr_on_terminal) {
        winsize window{};
        window.ws_row = options.terminal_columns != 0 ? 24 : 0;
        window.ws_col = options.terminal_columns;
        if (openpty(&err_pipe[0], &err_pipe[1], nullptr, nullptr, &window) != 0)
            throw std::runtime_error("openpty failed");
        termios mode;
        tcgetattr(err_pipe[1], &mode);
        cfmakeraw(&mode);
        tcsetattr(err_pipe[1], TCSANOW, &mode);
    } else if (pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        if (std::none_of(options.env.begin(), options.env.end(),
                         [&](const std::string& given) { return name_of(given) == name_of(inherited); }))
            environment.push_back(inherited);
    }
    environment.insert(environment.end(), options.env.begin(), options.env.end());
    std::vector<char*> envp, argv{const_cast<char*>(TOLBRANE_BIN)};
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int in_pipe[2] = {-1, -1};
    if (options.stdin_text && pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (options.stdin_text) {
            dup2(in_pipe[0], STDIN_FILENO);
            close(in_pipe[0]);
            close(in_pipe[1]);
        }
        if (!options.stdout_path.empty()) {
            close(out_pipe[1]);
            out_pipe[1] = open(options.stdout_path.c_str(),
                               O_WRONLY | O_CREAT | (options.stdout_append ? O_APPEND : O_TRUNC), 0644);
            if (out_pipe[1] < 0) _exit(125);
        }
        if (!options.stderr_path.empty()) {
            close(err_pipe[1]);
            err_pipe[1] = open(options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err_pipe[1] < 0) _exit(125);
        }
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        for (int descriptor : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(descriptor);
        for (const auto& [resource, value] : options.limits) {
            const rlimit limit{value, value};
            if (setrlimit(resource, &limit) != 0) _exit(126);
            if (resource == RLIMIT_FSIZE) signal(SIGXFSZ, SIG_IGN);
        }
        if (chdir(options.workdir.c_str()) != 0) _exit(127);
        execve(TOLBRANE_BIN, argv.data(), envp.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Standard input is fed from a thread, so that a child that reads it only
    // in part cannot stall the reading of its output; a closed pipe must not
    // end the test process either.
    std::thread feeder;
    if (options.stdin_text) {
        close(in_pipe[0]);
        signal(SIGPIPE, SIG_IGN);
        feeder = std::thread([descriptor = in_pipe[1], &text = *options.stdin_text] {
            for (size_t done = 0; done < text.size();) {
                const ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
                if (wrote <= 0) break;
                done += static_cast<size_t>(wrote);
            }
            close(descriptor);
        });
    }
    if (options.while_running) options.while_running(child);

    RunResult result{"", -1, ""};
    pollfd ends[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open_ends = 2;
    while (open_ends > 0) {
        if (poll(ends, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (ends[k].fd < 0 || ends[k].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = read(ends[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[k]->append(buffer, static_cast<size_t>(got));
                continue;
            }
            // End of a pipe; a pseudo-terminal reports EIO once the child has gone.
            close(ends[k].fd);
            ends[k].fd = -1;
            --open_ends;
        }
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    if (feeder.joinable()) feeder.join();
    if (feeder.joinable()) feeder.join();
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

namespace {

char* copy_text(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
}

}  // namespace

OwnedTable::OwnedTable(const std::vector<GeneRow>& rows, const std::vector<std::string>& colnames)
{
    const uint32_t ncols = static_cast<uint32_t>(colnames.size());
    char** names = new char*[ncols];
    for (uint32_t k = 0; k < ncols; ++k) names[k] = copy_text(colnames[k]);
    table_ = new GeneRecord[rows.size() + 1]();
    for (size_t g = 0; g < rows.size(); ++g) {
        GeneRecord& record = table_[g];
        record._id = copy_text(rows[g].id);
        record._name = copy_text(rows[g].name);
        record._colnames = names;
        record._ncols = ncols;
        record._values = new float[ncols];
        record._mask = new uint8_t[ncols]();
        for (uint32_t k = 0; k < ncols; ++k) {
            const float value = k < rows[g].values.size() ? rows[g].values[k] : NAN;
            record._values[k] = value;
            record._mask[k] = value == value;
            record._npresent += record._mask[k];
        }
    }
    if (rows.empty()) {
        for (uint32_t k = 0; k < ncols; ++k) delete[] names[k];
        delete[] names;
    }
}

std::vector<std::vector<int>> OwnedMatrix::rows() const
{
    std::vector<std::vector<int>> result(n_, std::vector<int>(n_));
    for (uint32_t i = 0; i < n_; ++i)
        for (uint32_t j = 0; j < n_; ++j) result[i][j] = cells_[i][j];
    return result;
}

std::string assertion_report(const std::string& expression, const std::string& unit)
{
    std::string pattern = "Assertion failed: ";
    for (char ch : expression + ", file " + unit + ", line ") {
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) pattern += '\\';
        pattern += ch;
    }
    return pattern;
}

RowTable::RowTable(std::vector<std::vector<float>> rows, std::vector<std::vector<uint8_t>> masks)
    : rows_(std::move(rows)), masks_(std::move(masks))
{
    if (masks_.empty())
        for (const auto& row : rows_) {
            masks_.emplace_back();
            for (float v : row) masks_.back().push_back(std::isnan(v) ? 0 : 1);
        }
    for (size_t k = 0; k < rows_.size(); ++k) {
        GeneRecord g{};
        g._ncols = static_cast<uint32_t>(rows_[k].size());
        g._values = rows_[k].data();
        g._mask = masks_[k].data();
        records_.push_back(g);
    }
    records_.push_back(GeneRecord{});
}

const char kBanner[] =
    "Tolbrane. Ver 1.0.0\n"
    "Copyright (c) 2026 the Tolbrane developers. All rights reserved.\n"
    "\n";

std::string run_echo(const std::string& threads, const std::string& in, const std::string& out,
                     const std::string& outf, const std::string& power, const std::string& threshold)
{
    return std::string(kBanner) + "                  threads: " + threads + "\n" +
           "          input data file: " + in + "\n" +
           " output coexpression file: " + out + "\n" +
           "     output filtered file: " + outf + "\n" +
           "          correlation pwr: " + power + "\n" +
           "                threshold: " + threshold + "\n" +
           "\n            [please, wait...]\n\n";
}

std::string default_run_echo(const std::string& in) { return run_echo("2", in, in + ".mi", in + ".flt", "1", "0.95"); }

const char kHelpListing[] =
    " -h, --help               Show this help message\n"
    " -t, --threads=[val]      Number of worker threads (default 2)\n"
    " -p, --power=[val]        Not used\n"
    " -s, --threshold=[val]    Link threshold: a pair is linked when its score is\n"
    "                          above it (default 0.95)\n"
    " -i, --infile=[val]       Input file name\n"
    " -o, --outfile=[val]      Output file name. by default output file name will be\n"
    "                          the same as input, but with ending '.mi'\n"
    " -f, --outffile=[val]     Output filtered-file name. by default output\n"
    "                          filtered-file name will be the same as input, but with\n"
    "                          ending '.flt'\n"
    " -q, --fdr=[val]          False discovery rate Q, 0 < Q < 1: list the pairs whose\n"
    "                          Benjamini-Hochberg q-value over all pairs is at most Q\n"
    "                          (and, with -s, whose score is above the threshold)\n"
    " -e, --edges=[val]        Edge table file name: a row per listed pair with both\n"
    "                          scores, the mutual information, its expectation under\n"
    "                          independence, p and q (q is NA without -q). Give a\n"
    "                          path with capitals after -e\n"
    " -r, --report=[val]       HTML report of the run: one self-contained page. A path\n"
    "                          with capitals needs -r\n"
    " -g, --graphml=[val]      The links as GraphML, for Cytoscape, igraph or\n"
    "                          networkx. A path with capitals needs -g\n"
    " -n, --nodes=[val]        Tab-separated table of the linked genes (degree,\n"
    "                          entropy, hub rank). A path with capitals needs -n\n"
    " -d, --dpi=[val]          Remove the weakest link of every triangle (data\n"
    "                          processing inequality, tolerance 0 <= TOL < 1); off by\n"
    "                          default\n";

const char kHelpNotes[] =
    "\n"
    "TABLE (-i) is a tab-separated expression table, plain or gzip-compressed, or a\n"
    "10x directory (matrix.mtx, features.tsv, barcodes.tsv, each possibly .gz).\n"
    "Values are binned as they stand (their integer part, 0 to 16), so they must\n"
    "lie on a 0-16 scale, such as log2 intensities or counts. A long option\n"
    "lowercases its whole argument: give a path with capitals after the short\n"
    "form (-i Data.TXT).\n";
