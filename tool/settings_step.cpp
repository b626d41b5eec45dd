#include "settings_step.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text_copy.h"
#include "tolbrane.h"

namespace {

// The given value, or the input path with `suffix` appended; a directory
// (a 10x one) loses its trailing slashes first, so that `-i pbmc/` gives
// pbmc.mi beside the directory.
char* output_name(const OptionSpec& row, const char* infile, const char* suffix)
{
    if (has_value(row)) return copy_text(row._val);
    return copy_text(derived_result_path(infile != nullptr ? infile : "", suffix).c_str());
}

std::string value_note(const OptionSpec& row, const char* problem, const std::string& read_as)
{
    return std::string(row._short) + " value '" + row._val + "' " + problem + "; read as " + read_as;
}

// atoi of a given value (strtol, which glibc's atoi is, without its undefined
// overflow); 0 keeps the default.
void take_integer(const OptionSpec& row, int32_t& setting, std::vector<std::string>& notes)
{
    if (!has_value(row)) return;
    char* end = nullptr;
    errno = 0;
    const long converted = std::strtol(row._val, &end, 10);
    const bool out_of_range = errno == ERANGE || converted < INT32_MIN || converted > INT32_MAX;
    const int32_t value = static_cast<int32_t>(converted);
    if (value != 0) setting = value;
    if (end == row._val || *end != '\0')
        notes.push_back(value_note(row, "is not a number", std::to_string(setting)));
    else if (out_of_range)
        notes.push_back(value_note(row, "is out of range", std::to_string(setting)));
}

void take_threshold(const OptionSpec& row, float& setting, std::vector<std::string>& notes)
{
    if (!has_value(row)) return;
    char* end = nullptr;
    errno = 0;
    const double converted = std::strtod(row._val, &end);
    const bool out_of_range = errno == ERANGE || (std::isfinite(converted) && std::isinf(static_cast<float>(converted)));
    setting = static_cast<float>(converted);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", static_cast<double>(setting));
    if (end == row._val || *end != '\0')
        notes.push_back(value_note(row, "is not a number", shown));
    else if (out_of_range)
        notes.push_back(value_note(row, "is out of range", shown));
    // No score is greater than NaN or infinity.
    if (std::isnan(setting) || setting == INFINITY)
        notes.push_back(std::string(row._short) + " value '" + row._val +
                        "' is no threshold a score can pass; nothing will be linked");
}

// A number option given with an empty value keeps its setting.
void note_empty(const OptionSpec& row, const char* setting, const std::string& value, std::vector<std::string>& notes)
{
    if (row._given && row._val != nullptr && row._val[0] == '\0')
        notes.push_back(std::string(row._short) + " has an empty value; the " + setting + " stays " + value);
}

// A false discovery rate strictly between 0 and 1, or a note and none.
void take_fdr(const OptionSpec& row, double& setting, std::vector<std::string>& notes)
{
    if (!row._given) return;
    if (!has_value(row)) {
        notes.push_back(std::string(row._short) + " has no value; pairs are listed by the threshold");
        return;
    }
    char* end = nullptr;
    const double converted = std::strtod(row._val, &end);
    if (end != row._val && *end == '\0' && converted > 0.0 && converted < 1.0) {
        setting = converted;
        return;
    }
    notes.push_back(std::string(row._short) + " value '" + row._val +
                    "' is no false discovery rate (0 < Q < 1); pairs are listed by the threshold");
}

// The DPI tolerance: a number 0 <= TOL < 1 turns the filter on; anything
// else refuses the run, since a filter silently off would change the network.
void take_dpi(const OptionSpec& row, RunSettings& settings, std::vector<std::string>& notes)
{
    if (row._given && row._val != nullptr && row._val[0] == '\0')
        notes.push_back(std::string(row._short) + " has an empty value; the DPI filter stays off");
    if (!has_value(row)) return;
    char* end = nullptr;
    const double tolerance = std::strtod(row._val, &end);
    if (end == row._val || *end != '\0' || !(tolerance >= 0 && tolerance < 1)) {
        settings._dpi_refused = true;
        notes.push_back(std::string(row._short) + " value '" + row._val + "' is no DPI tolerance (0 <= TOL < 1)");
        return;
    }
    settings._dpi = tolerance;
}

}  // namespace

void fill_run_settings(RunSettings& settings, const OptionSpec* table, std::vector<std::string>& notes)
{
    take_integer(table[kThreads], settings._threads, notes);
    take_integer(table[kPower], settings._power, notes);
    take_threshold(table[kThreshold], settings._threshold, notes);
    char threshold[32];
    std::snprintf(threshold, sizeof threshold, "%g", static_cast<double>(settings._threshold));
    note_empty(table[kThreads], "thread count", std::to_string(settings._threads), notes);
    note_empty(table[kPower], "power", std::to_string(settings._power), notes);
    note_empty(table[kThreshold], "threshold", threshold, notes);
    settings._infile = table[kInfile]._val;
    settings._outfile = output_name(table[kOutfile], settings._infile, ".mi");
    settings._outffile = output_name(table[kOutffile], settings._infile, ".flt");
    take_fdr(table[kFdr], settings._fdr, notes);
    settings._threshold_given = has_value(table[kThreshold]);
    if (has_value(table[kEdges])) settings._edges = copy_text(table[kEdges]._val);
    settings._report = has_value(table[kReport]) ? table[kReport]._val : nullptr;
    settings._graphml = has_value(table[kGraphml]) ? table[kGraphml]._val : nullptr;
    settings._nodes = has_value(table[kNodes]) ? table[kNodes]._val : nullptr;
    take_dpi(table[kDpi], settings, notes);
}

void release_run_settings(RunSettings& settings)
{
    delete[] settings._outfile;
    delete[] settings._outffile;
    settings._outfile = nullptr;
    settings._outffile = nullptr;
    delete[] settings._edges;
    settings._edges = nullptr;
}
