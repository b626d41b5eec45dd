// The run driver: options, settings echo, load, score, write, release.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "argument_notes.h"
#include "diagnostics.h"
#include "help_screen.h"
#include "interrupt_cleanup.h"
#include "load_step.h"
#include "options.h"
#include "output.h"
#include "p_libdata.h"
#include "result_file.h"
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
    const std::vector<std::string> given(argv, argv + argc);
    parse_args(argc, argv, option_table);
    for (const std::string& text : argument_notes(given, option_table)) note(text);

    // No usable input path (none given, or given empty) shows the help as well.
    if (option_table[kHelp]._given || !has_value(option_table[kInfile])) {
        if (const std::string text = missing_value_note(given, option_table, nullptr); !text.empty()) note(text);
        print_help(option_table);
        free_option_values(option_table);
        return 0;
    }

    std::vector<std::string> notes;
    fill_run_settings(settings, option_table, notes);
    if (std::string text = missing_value_note(given, option_table, &settings); !text.empty()) notes.push_back(text);
    for (const std::string& text : notes) note(text);
    if (!has_value(option_table[kOutfile])) mark_derived_result_path(settings._outfile, "-o");
    if (!has_value(option_table[kOutffile])) mark_derived_result_path(settings._outffile, "-f");
    print_settings(&settings);
    std::fflush(stdout);

    const std::string conflict = result_path_conflict(settings._infile, settings._outfile, settings._outffile);
    if (!conflict.empty()) {
        std::fputs(conflict.c_str(), stdout);
        release_run(settings, nullptr);
        return -1;
    }

    LoadedTable loaded;
    if (!load_input(settings, &loaded)) {
        release_run(settings, nullptr);
        return -1;
    }

    const uint32_t n = loaded.gene_count();
    const ScoringResult scored = score_and_write(settings, loaded);
    if (!scored.enough_memory) return out_of_memory(n, settings, loaded.genes);
    const bool pairs_written = scored.pairs_written, filtered_written = scored.filtered_written;
    for (const auto& [written, path] : {std::pair{pairs_written, settings._outfile},
                                        std::pair{filtered_written, settings._outffile}})
        if (!written) std::printf("ERROR: problems with data writing! Check free space and permissions for %s\n", path);

    release_run(settings, loaded.genes);
    return pairs_written && filtered_written ? 0 : -1;
}
