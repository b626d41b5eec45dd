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
                   "high by chance alone; list the significant pairs with --fdr=0.05");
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

    std::string reason;
    std::string conflict = result_path_conflict(settings._infile, settings._outfile, settings._outffile, &reason);
    if (conflict.empty())
        conflict = edges_path_conflict(settings._infile, settings._outfile, settings._outffile, settings._edges, &reason);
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
    const RunOutcome outcome = write_run_results(
        table, ResultPaths{settings._outfile, settings._outffile, Unwritable::kStandardOutput, settings._edges}, options);
    if (!outcome.enough_memory) {
        std::printf("ERROR: not enough memory for %u genes\n", table.gene_count());
        std::fflush(stdout);
        print_note(memory_note(outcome));
        release_run(settings);
        return -1;
    }
    print_significance_notes(outcome, settings);
    for (const auto& [written, path, error] :
         {std::tuple{outcome.pairs_written, settings._outfile, outcome.pairs_error},
          std::tuple{outcome.filtered_written, settings._outffile, outcome.filtered_error},
          std::tuple{outcome.edges_written || settings._edges == nullptr, settings._edges, outcome.edges_error}}) {
        if (written) continue;
        std::printf("ERROR: problems with data writing! Check free space and permissions for %s\n", path);
        std::fflush(stdout);
        print_note(std::string("cannot write ") + path + ": " +
                   (error != 0 ? std::strerror(error) : "the file could not be written whole"));
    }

    release_run(settings);
    const bool edges_ok = outcome.edges_written || settings._edges == nullptr;
    return outcome.pairs_written && outcome.filtered_written && edges_ok ? 0 : -1;
}
