#include "interrupt_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler, so only plain storage and sig_atomic_t flags.
char temporary_name[NAME_MAX + 1];
volatile sig_atomic_t temporary_folder = -1;
volatile sig_atomic_t has_temporary = 0;
volatile sig_atomic_t progress_width = 0;
constexpr size_t kMaxProgressWidth = 256;

void erase_progress_line()
{
    const size_t width = static_cast<size_t>(progress_width);
    if (width == 0) return;
    char line[kMaxProgressWidth + 2];
    line[0] = '\r';
    for (size_t k = 1; k <= width; ++k) line[k] = ' ';
    line[width + 1] = '\r';
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line, width + 2);
}

// Async-signal-safe throughout: unlinkat, write and raise only.
void on_interrupt(int signal_number)
{
    if (has_temporary) unlinkat(temporary_folder, temporary_name, 0);
    erase_progress_line();
    // SA_RESETHAND has restored the default action; it ends the process as
    // soon as the handler returns.
    raise(signal_number);
}

sigset_t interrupt_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kSignals) sigaddset(&set, signal_number);
    return set;
}

}  // namespace

void install_interrupt_cleanup()
{
    for (int signal_number : kSignals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        action.sa_mask = interrupt_set();
        action.sa_flags = SA_RESETHAND;
        sigaction(signal_number, &action, nullptr);
    }
}

InterruptsHeld::InterruptsHeld()
{
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

InterruptsHeld::~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

bool set_interrupt_temporary(int folder, const char* name)
{
    const size_t length = std::strlen(name);
    if (length >= sizeof temporary_name) return false;
    has_temporary = 0;
    std::memcpy(temporary_name, name, length + 1);
    temporary_folder = folder;
    has_temporary = 1;
    return true;
}

void clear_interrupt_temporary() { has_temporary = 0; }

void set_interrupt_progress_width(size_t width)
{
    progress_width = static_cast<sig_atomic_t>(width < kMaxProgressWidth ? width : kMaxProgressWidth);
}
