// The run driver: options, settings echo, load, score, write, release.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "argument_notes.h"
#include "diagnostics.h"
#include "help_screen.h"
#include "interrupt_cleanup.h"
#include "memory_check.h"
#include "options.h"
#include "output.h"
#include "p_libadvdata.h"
#include "p_libdata.h"
#include "progress_line.h"
#include "result_file.h"
#include "result_path_checks.h"
#include "run_settings.h"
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

// The matrix of n genes, or null when it does not fit.
AssocMatrix try_create_matrix(uint32_t n)
{
    if (!matrix_fits_in_memory(n)) return nullptr;
    try {
        return create_assoc_matrix(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Scores every pair on the settings' threads, with a progress line on a terminal.
void score(GeneTable table, uint32_t n, const RunSettings& settings, AssocMatrix MI)
{
    ProgressLine progress = ProgressLine::on_standard_error();
    MiSettings mi;
    init_mi_settings(&mi);
    mi._threads = settings._threads;
    mi._progress = ProgressLine::report;
    mi._context = &progress;
    progress.start();
#if defined(TOLBRANE_REFERENCE_BUILDER)
    // The benchmark's reference build: the straightforward builder, one thread.
    build_mi_matrix_reference(table, n, settings._threshold, MI);
#else
    build_mi_matrix_with(table, n, settings._threshold, MI, mi);
#endif
    progress.finish();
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
    for (const std::string& text : read_notes(report)) note(text);

    const uint32_t n = gene_count(table);
    AssocMatrix MI = try_create_matrix(n);
    if (MI == nullptr) return out_of_memory(n, settings, table);

    bool pairs_written, filtered_written;
    try {
        score(table, n, settings, MI);
        pairs_written = write_pairs(settings._outfile, table, n, MI);
        filtered_written = write_filtered(settings._outffile, table, n, MI);
    } catch (const std::bad_alloc&) {
        free_assoc_matrix(MI, n);
        return out_of_memory(n, settings, table);
    }
    for (const auto& [written, path] : {std::pair{pairs_written, settings._outfile},
                                        std::pair{filtered_written, settings._outffile}})
        if (!written) std::printf("ERROR: problems with data writing! Check free space and permissions for %s\n", path);

    free_assoc_matrix(MI, n);
    release_run(settings, table);
    return pairs_written && filtered_written ? 0 : -1;
}
