// The run driver: options, settings echo, load, score, write, release.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "help_screen.h"
#include "options.h"
#include "output.h"
#include "p_libadvdata.h"
#include "p_libdata.h"
#include "run_settings.h"
#include "text_copy.h"

namespace {

void print_banner()
{
    std::puts("Tolbrane. Ver 1.0.0\n"
              "Copyright (c) 2026 the Tolbrane developers. All rights reserved.\n");
}

// The given value, or the input path with `suffix` appended.
char* output_name(const OptionSpec& row, const char* infile, const std::string& suffix)
{
    return copy_text(has_value(row) ? row._val : (infile + suffix).c_str());
}

// atoi of a given value; 0 (also what a text without digits gives) keeps the default.
void take_integer(const OptionSpec& row, int32_t& setting)
{
    if (!has_value(row)) return;
    const int32_t value = std::atoi(row._val);
    if (value != 0) setting = value;
}

void fill_settings(RunSettings& settings)
{
    take_integer(option_table[kThreads], settings._threads);
    take_integer(option_table[kPower], settings._power);
    if (has_value(option_table[kThreshold]))
        settings._threshold = static_cast<float>(std::atof(option_table[kThreshold]._val));
    settings._infile = option_table[kInfile]._val;
    settings._outfile = output_name(option_table[kOutfile], settings._infile, ".mi");
    settings._outffile = output_name(option_table[kOutffile], settings._infile, ".flt");
}

void release_settings(RunSettings& settings)
{
    delete[] settings._outfile;
    delete[] settings._outffile;
    free_option_values(option_table);
}

}  // namespace

int main(int argc, char** argv)
{
    RunSettings settings;
    init_run_settings(&settings);
    print_banner();
    parse_args(argc, argv, option_table);

    // No usable input path (none given, or given empty) shows the help as well.
    if (option_table[kHelp]._given || !has_value(option_table[kInfile])) {
        print_help(option_table);
        free_option_values(option_table);
        return 0;
    }

    fill_settings(settings);
    print_settings(&settings);

    GeneTable table = nullptr;
    read_table(settings._infile, &table);
    if (table == nullptr) {
        std::printf("ERROR: problems with data loading! Check consistency of %s\n", settings._infile);
        release_settings(settings);
        return -1;
    }

    uint32_t n = gene_count(table);
    AssocMatrix MI = create_assoc_matrix(n);
    build_mi_matrix(table, n, settings._threshold, MI);
    const char* failed_path = nullptr;
    if (!write_pairs(settings._outfile, table, n, MI)) failed_path = settings._outfile;
    if (!write_filtered(settings._outffile, table, n, MI) && failed_path == nullptr) failed_path = settings._outffile;
    if (failed_path != nullptr)
        std::printf("ERROR: problems with data writing! Check free space and permissions for %s\n", failed_path);

    free_assoc_matrix(MI, n);
    free_table(table);
    release_settings(settings);
    return failed_path == nullptr ? 0 : -1;
}
