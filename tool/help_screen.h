// The help screen: the option table as a list with wrapped descriptions.
#pragma once

#include "options.h"

// Prints one entry per row of table on standard output.
void print_help(const OptionSpec* table);
