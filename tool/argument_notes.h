// Notes on the command line that tell a person what the parser made of it.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "run_settings.h"

// Walks the arguments as given (before parse_args lowercases them; argument 0
// included) the way parse_args does, and returns a note for each argument
// that starts with "-" and names no option: "ignoring unknown option X", or,
// for a value option's long name written without its "=" (--threshold 0.5),
// a note that long options take their value after "=", showing the argument
// as it would be (--threshold=0.5).
std::vector<std::string> argument_notes(const std::vector<std::string>& given, const OptionSpec* table);

// When the last argument is a short value option, which has no value to take
// there: a note saying so and what the setting stays, from the settings of
// the run, or, with settings null, for the input option alone (no input file
// then, so the help is shown). Empty otherwise.
std::string missing_value_note(const std::vector<std::string>& given, const OptionSpec* table,
                               const RunSettings* settings);
