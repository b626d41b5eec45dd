// What an interrupted run (SIGINT, SIGTERM, SIGHUP) tidies up before it ends:
// the one temporary result file being written and the progress line.
#pragma once

#include <csignal>
#include <cstddef>

#include "tolbrane.h"

// install_interrupt_cleanup (tolbrane.h) installs the handler for each of
// the three signals that is not ignored. The handler removes the registered
// temporary file, erases the progress line and ends the process by the same
// signal.

// Holds the three signals back on this thread while it lives, so that a file
// is never created or renamed without the handler knowing of it.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t saved_;
};

// Registers the temporary file `name` in the open folder `folder` to remove
// when interrupted (one at a time); false when the name is too long to keep.
// Call with the signals held.
bool set_interrupt_temporary(int folder, const char* name);
// Forgets the registered temporary file. Call with the signals held.
void clear_interrupt_temporary();

// Width of the progress line now on the terminal (0: none).
void set_interrupt_progress_width(size_t width);
