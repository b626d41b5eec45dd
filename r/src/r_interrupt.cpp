#include "r_interrupt.h"

#include <Rinternals.h>
#include <R_ext/Utils.h>

namespace {

void check_interrupt(void*) { R_CheckUserInterrupt(); }

// Called on R's thread, about ten times a second.
bool continue_unless_interrupted(void*, uint64_t, uint64_t) { return R_ToplevelExec(check_interrupt, nullptr); }

}  // namespace

void stop_on_interrupt(MiSettings* settings)
{
    settings->_progress = continue_unless_interrupted;
    settings->_context = nullptr;
}

bool no_interrupt_pending() { return R_ToplevelExec(check_interrupt, nullptr); }
