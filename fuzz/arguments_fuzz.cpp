// Arbitrary argument vectors (arguments separated by NUL bytes) through the
// parser and its notes, the help screen, the settings step, the echo and the
// result-path checks.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "argument_notes.h"
#include "help_screen.h"
#include "options.h"
#include "results/result_path_checks.h"
#include "results/result_writers.h"
#include "run_settings.h"
#include "settings_echo.h"
#include "settings_step.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The help screen and the echo are only exercised, not looked at.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::vector<char>> buffers{{'t', 'o', 'l', 'b', 'r', 'a', 'n', 'e', '\0'}};
    buffers.emplace_back();
    for (size_t k = 0; k < size; ++k) {
        buffers.back().push_back(static_cast<char>(data[k]));
        if (data[k] == 0) buffers.emplace_back();
    }
    buffers.back().push_back('\0');
    std::vector<char*> argv;
    for (auto& buffer : buffers) argv.push_back(buffer.data());

    // A fresh copy of the table: the process-wide one is never parsed here.
    std::vector<OptionSpec> table(option_table, option_table + kOptionCount + 1);
    const std::vector<std::string> given(argv.begin(), argv.end());
    std::vector<std::string> unknown;
    parse_args(static_cast<int32_t>(argv.size()), argv.data(), table.data(), &unknown);
    (void)argument_notes(given, table.data());
    if (table[kHelp]._given || !has_value(table[kInfile])) {
        (void)missing_value_note(given, table.data(), nullptr);
        print_help(table.data());
    } else {
        RunSettings settings;
        init_run_settings(&settings);
        std::vector<std::string> notes;
        fill_run_settings(settings, table.data(), notes);
        (void)missing_value_note(given, table.data(), &settings);
        print_settings(&settings);
        (void)result_path_conflict(settings._infile, settings._outfile, settings._outffile);
        release_run_settings(settings);
    }
    free_option_values(table.data());
    return 0;
}
