// The run driver: options, settings echo, load, score, write, release.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "help_screen.h"
#include "interrupt_cleanup.h"
#include "options.h"
#include "output.h"
#include "p_libdata.h"
#include "result_path_checks.h"
#include "run_settings.h"
#include "scoring_step.h"
#include "settings_step.h"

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

void release_run(RunSettings& settings, GeneTable table)
{
    if (table != nullptr) free_table(table);
    release_run_settings(settings);
    free_option_values(option_table);
}

int out_of_memory(uint32_t n, RunSettings& settings, GeneTable table)
{
    std::printf("ERROR: not enough memory for %u genes\n", n);
    release_run(settings, table);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::set_terminate(flush_and_abort);
    install_interrupt_cleanup();

    RunSettings settings;
    init_run_settings(&settings);
    print_banner();
    std::vector<std::string> unknown;
    parse_args(argc, argv, option_table, &unknown);
    for (const std::string& arg : unknown) note("ignoring unknown option " + arg);

    // No usable input path (none given, or given empty) shows the help as well.
    if (option_table[kHelp]._given || !has_value(option_table[kInfile])) {
        print_help(option_table);
        free_option_values(option_table);
        return 0;
    }

    std::vector<std::string> notes;
    fill_run_settings(settings, option_table, notes);
    for (const std::string& text : notes) note(text);
    print_settings(&settings);
    std::fflush(stdout);

    const std::string conflict = result_path_conflict(settings._infile, settings._outfile, settings._outffile);
    if (!conflict.empty()) {
        std::fputs(conflict.c_str(), stdout);
        release_run(settings, nullptr);
        return -1;
    }

    GeneTable table = nullptr;
    ReadReport report{};
    std::string load_failure;
    try {
        read_table_report(settings._infile, &table, &report);
        if (table == nullptr) load_failure = read_failure_text(report, settings._infile);
    } catch (const std::bad_alloc&) {
        table = nullptr;
        load_failure = std::string("not enough memory to load ") + settings._infile;
    }
    if (table == nullptr) {
        std::printf("ERROR: problems with data loading! Check consistency of %s\n", settings._infile);
        std::fflush(stdout);
        if (!load_failure.empty()) note(load_failure);
        release_run(settings, nullptr);
        return -1;
    }
    if (const std::string odd = odd_values_text(report); !odd.empty()) note(odd);

    const uint32_t n = gene_count(table);
    const ScoringResult scored = score_and_write(settings, table, n);
    if (!scored.enough_memory) return out_of_memory(n, settings, table);
    const bool pairs_written = scored.pairs_written, filtered_written = scored.filtered_written;
    for (const auto& [written, path] : {std::pair{pairs_written, settings._outfile},
                                        std::pair{filtered_written, settings._outffile}})
        if (!written) std::printf("ERROR: problems with data writing! Check free space and permissions for %s\n", path);

    release_run(settings, table);
    return pairs_written && filtered_written ? 0 : -1;
}
