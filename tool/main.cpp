// The run driver: options, settings echo, load, score, write, release.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "argument_notes.h"
#include "help_screen.h"
#include "options.h"
#include "run_settings.h"
#include "settings_echo.h"
#include "settings_step.h"
#include "tolbrane.h"

namespace {

void print_banner()
{
    std::puts("Tolbrane. Ver 1.0.0\n"
              "Copyright (c) 2026 the Tolbrane developers. All rights reserved.\n");
}

// Whatever ends the process abnormally, what was printed reaches the reader.
[[noreturn]] void flush_and_abort()
{
    std::fflush(stdout);
    std::abort();
}

void release_run(RunSettings& settings)
{
    release_run_settings(settings);
    free_option_values(option_table);
}

std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

std::string settings_fdr_text(double fdr)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", fdr);
    return text;
}

// Why the scoring did not start.
std::string memory_note(const RunOutcome& outcome)
{
    if (outcome.needed_bytes == 0) return "an allocation failed";
    return "the scoring would allocate " + megabytes(outcome.needed_bytes) + ", and " +
           (outcome.available_bytes == UINT64_MAX ? std::string("the allocation failed")
                                                  : megabytes(outcome.available_bytes) +
                                                        " are left (the physical memory, or an address-space limit)");
}

// Loads the input; on failure prints the load error line, and the reason as
// a note. The notes of a good load are printed too.
bool load_input(const char* path, InputTable* table, int32_t threads)
{
    LoadFailure failure;
    if (!load_input_table(path, table, &failure, threads)) {
        std::printf("ERROR: problems with data loading! Check consistency of %s\n", path);
        std::fflush(stdout);
        if (!failure.message.empty()) print_note(failure.message);
        return false;
    }
    for (const std::string& text : table->notes()) print_note(text);
    return true;
}

// With a false discovery rate, what the test found; without one, a word when
// most links are what chance gives to genes with few samples outside one bin.
void print_significance_notes(const RunOutcome& outcome, const RunSettings& settings)
{
    if (settings._fdr > 0.0) {
        char cutoff[32];
        std::snprintf(cutoff, sizeof cutoff, "%.4g", outcome.p_cutoff);
        print_note(std::to_string(outcome.tested_pairs) + " pairs tested, " + std::to_string(outcome.significant_pairs) +
                   " significant at a false discovery rate of " + settings_fdr_text(settings._fdr) +
                   " (p-value cut-off " + cutoff + "), " + std::to_string(outcome.links) + " listed");
        return;
    }
    if (outcome.links > 0 && outcome.rare_first_links * 2 > outcome.links)
        print_note(std::to_string(outcome.rare_first_links) + " of the " + std::to_string(outcome.links) +
                   " links have a first gene with at most two samples outside its most frequent bin, which scores "
                   "high by chance alone; --fdr=0.05 lists the significant pairs instead (a longer run: see the README)");
}

// The command line as the report shows it: each argument as given, quoted
// where a shell would need it.
std::string command_line_text(const std::vector<std::string>& given)
{
    std::string text;
    for (const std::string& arg : given) {
        if (!text.empty()) text += ' ';
        const bool plain = !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                 "0123456789_./=:,+-@%") == std::string::npos;
        if (plain) {
            text += arg;
            continue;
        }
        text += '\'';
        for (const char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += '\'';
    }
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    std::set_terminate(flush_and_abort);
    install_interrupt_cleanup();

    RunSettings settings;
    init_run_settings(&settings);
    print_banner();
    const std::vector<std::string> given(argv, argv + argc);
    parse_args(argc, argv, option_table);
    for (const std::string& text : argument_notes(given, option_table)) print_note(text);

    // No usable input path (none given, or given empty) shows the help as well.
    if (option_table[kHelp]._given || !has_value(option_table[kInfile])) {
        if (const std::string text = missing_value_note(given, option_table, nullptr); !text.empty()) print_note(text);
        print_help(option_table);
        print_help_notes();
        free_option_values(option_table);
        return 0;
    }

    std::vector<std::string> notes;
    fill_run_settings(settings, option_table, notes);
    if (std::string text = missing_value_note(given, option_table, &settings); !text.empty()) notes.push_back(text);
    for (const std::string& text : notes) print_note(text);
    if (!has_value(option_table[kOutfile])) mark_derived_result_path(settings._outfile, "-o");
    if (!has_value(option_table[kOutffile])) mark_derived_result_path(settings._outffile, "-f");
    print_settings(&settings);
    std::fflush(stdout);

    if (settings._dpi_refused) {
        std::printf("ERROR: %s is no DPI tolerance (0 <= TOL < 1)\n", option_table[kDpi]._val);
        std::fflush(stdout);
        release_run(settings);
        return -1;
    }

    ResultPaths paths{settings._outfile, settings._outffile, Unwritable::kStandardOutput};
    paths.report = settings._report;
    paths.graphml = settings._graphml;
    paths.nodes = settings._nodes;
    paths.edges = settings._edges;
    std::string reason;
    const std::string conflict = result_path_conflict(settings._infile, paths, &reason);
    if (!conflict.empty()) {
        std::fputs(conflict.c_str(), stdout);
        std::fflush(stdout);
        print_note(reason);
        release_run(settings);
        return -1;
    }

    InputTable table;
    if (!load_input(settings._infile, &table, settings._threads)) {
        release_run(settings);
        return -1;
    }

    RunOptions options;
    init_run_options(&options);
    options.threshold = settings._threshold;
    options.threads = settings._threads;
    options.progress_line = true;
    options.fdr = settings._fdr;
    options.fdr_keeps_threshold = settings._threshold_given;
    options.dpi = settings._dpi;
    const std::string command_line = command_line_text(given);
    options.command_line = command_line.c_str();
    options.input_name = settings._infile;
    const RunOutcome outcome = write_run_results(table, paths, options);
    if (!outcome.enough_memory) {
        std::printf("ERROR: not enough memory for %u genes\n", table.gene_count());
        std::fflush(stdout);
        print_note(memory_note(outcome));
        release_run(settings);
        return -1;
    }
    print_significance_notes(outcome, settings);
    bool all_written = true;
    for (const auto& [written, path, error] :
         {std::tuple{outcome.pairs_written, paths.pairs, outcome.pairs_error},
          std::tuple{outcome.filtered_written, paths.filtered, outcome.filtered_error},
          std::tuple{outcome.edges_written, paths.edges, outcome.edges_error},
          std::tuple{outcome.report_written, paths.report, outcome.report_error},
          std::tuple{outcome.graphml_written, paths.graphml, outcome.graphml_error},
          std::tuple{outcome.nodes_written, paths.nodes, outcome.nodes_error}}) {
        if (written || path == nullptr) continue;
        all_written = false;
        std::printf("ERROR: problems with data writing! Check free space and permissions for %s\n", path);
        std::fflush(stdout);
        print_note(std::string("cannot write ") + path + ": " +
                   (error != 0 ? std::strerror(error) : "the file could not be written whole"));
    }

    release_run(settings);
    return all_written ? 0 : -1;
}
