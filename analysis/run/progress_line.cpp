#include "progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "results/interrupt_cleanup.h"

namespace {

constexpr std::chrono::milliseconds kDefaultDelay{1000};

std::string clock_text(double seconds)
{
    const uint64_t whole = seconds > 0 ? static_cast<uint64_t>(seconds + 0.5) : 0;
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60), static_cast<unsigned long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    return text;
}

// The columns the line may take: all but the last, any number when the
// width is unknown.
size_t room_of(size_t columns) { return columns == 0 ? SIZE_MAX : columns - 1; }

void write_all(int descriptor, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t step = write(descriptor, text.data() + written, text.size() - written);
        if (step <= 0) return;
        written += static_cast<size_t>(step);
    }
}

}  // namespace

std::string progress_text(uint64_t done, uint64_t total, double elapsed_seconds)
{
    return progress_text_within(done, total, elapsed_seconds, 0);
}

std::string progress_text_within(uint64_t done, uint64_t total, double elapsed_seconds, size_t columns)
{
    const uint64_t percent = total == 0 || done >= total ? 100 : done * 100 / total;
    const std::string start = "tolbrane: scoring " + std::to_string(percent) + "%";
    const std::string elapsed = ", " + clock_text(elapsed_seconds) + " elapsed";
    std::string left;
    if (done > 0 && done <= total)
        left = ", " + clock_text(elapsed_seconds * static_cast<double>(total - done) / static_cast<double>(done)) +
               " left";
    const std::string forms[] = {start + " of pairs" + elapsed + left, start + elapsed + left,
                                 start + (left.empty() ? elapsed : left), start};
    // The shortest form must fit whatever the percentage, or the line would
    // come and go as it grows.
    if (columns == 0) return forms[0];
    if (columns <= std::string("tolbrane: scoring 100%").size()) return "";
    for (const std::string& form : forms)
        if (form.size() < columns) return form;
    return "";
}

size_t terminal_columns(int descriptor)
{
    winsize size{};
    return ioctl(descriptor, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

ProgressLine::ProgressLine(int descriptor, bool enabled, std::chrono::milliseconds delay)
    : descriptor_(descriptor), enabled_(enabled), delay_(delay), started_(std::chrono::steady_clock::now())
{
}

ProgressLine ProgressLine::on_standard_error()
{
    std::chrono::milliseconds delay = kDefaultDelay;
    if (const char* text = std::getenv("TOLBRANE_PROGRESS_DELAY_MS")) {
        char* end = nullptr;
        const long milliseconds = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && milliseconds >= 0) delay = std::chrono::milliseconds(milliseconds);
    }
    return ProgressLine(STDERR_FILENO, isatty(STDERR_FILENO) == 1, delay);
}

void ProgressLine::start()
{
    started_ = std::chrono::steady_clock::now();
    if (enabled_ && delay_.count() == 0) draw(0, 1, 0);
}

void ProgressLine::update(uint64_t done, uint64_t total)
{
    if (!enabled_) return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    if (elapsed < delay_) return;
    draw(done, total, elapsed.count());
}

// Blanks cover the longer line drawn before, but never run past the room a
// narrowed window leaves: the terminal has cut or wrapped what stood there,
// and a blank in the last column would start a row of its own.
void ProgressLine::draw(uint64_t done, uint64_t total, double elapsed_seconds)
{
    const size_t columns = terminal_columns(descriptor_);
    const std::string text = progress_text_within(done, total, elapsed_seconds, columns);
    const size_t covered = std::min(width_, room_of(columns));
    if (text == shown_ && covered == width_) return;
    if (text.empty() && covered == 0) {
        width_ = 0;
        shown_.clear();
        set_interrupt_progress_width(0);
        return;
    }
    std::string line = "\r";
    line += text;
    if (text.size() < covered) line.append(covered - text.size(), ' ');
    // A line that is only blanks is an erased one: the cursor goes back.
    if (text.empty()) line += '\r';
    width_ = text.empty() ? 0 : std::max(covered, text.size());
    shown_ = text;
    set_interrupt_progress_width(width_);
    write_all(descriptor_, line);
}

void ProgressLine::finish()
{
    if (width_ == 0) return;
    std::string blank(std::min(width_, room_of(terminal_columns(descriptor_))) + 2, ' ');
    blank.front() = blank.back() = '\r';
    write_all(descriptor_, blank);
    width_ = 0;
    shown_.clear();
    set_interrupt_progress_width(0);
}

bool ProgressLine::report(void* context, uint64_t done, uint64_t total)
{
    static_cast<ProgressLine*>(context)->update(done, total);
    return true;
}
