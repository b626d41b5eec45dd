// From the parsed option table to the settings of one run.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "run_settings.h"

// Fills settings from the rows of table that were given with a value: -t and
// -p as atoi converts them (0 keeps the default), -s as atof converts it, the
// input path borrowed, the two output paths copied or derived from the input
// path (".mi", ".flt"). Adds a note for every number that is not entirely a
// number or does not fit, telling how it was read, and for a threshold of NaN,
// which links nothing.
void fill_run_settings(RunSettings& settings, const OptionSpec* table, std::vector<std::string>& notes);

// Releases the two output paths.
void release_run_settings(RunSettings& settings);
