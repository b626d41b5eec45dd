// The settings echo of a run.
#pragma once

#include "run_settings.h"

// Prints the six settings lines and the "[please, wait...]" line; nothing for
// a null pointer.
void print_settings(const RunSettings* settings);
