// Ctrl-C during a scoring run: the run stops, the library releases what it
// holds, and only then does R see the interrupt.
#pragma once

#include "tolbrane.h"

// Makes the progress callback of *settings check for a user interrupt: a
// pending one stops the run, and build_mi_matrix_with returns false. The
// check runs inside R_ToplevelExec, so R never jumps out through the
// library's frames; the caller raises the interrupt once the library has
// returned.
void stop_on_interrupt(MiSettings* settings);
