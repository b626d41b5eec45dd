// The help screen: the option table as a list with wrapped descriptions.
#pragma once

#include "options.h"

// Prints one entry per row of table on standard output.
void print_help(const OptionSpec* table);

// The lines the tool prints after the option list: what the input may be,
// the scale its values must have, and why a path with capitals goes after a
// short option.
void print_help_notes();
