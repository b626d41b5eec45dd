#include "progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "interrupt_cleanup.h"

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
    const uint64_t percent = total == 0 || done >= total ? 100 : done * 100 / total;
    std::string text = "tolbrane: scoring " + std::to_string(percent) + "% of pairs, " + clock_text(elapsed_seconds) +
                       " elapsed";
    if (done > 0 && done <= total)
        text += ", " + clock_text(elapsed_seconds * static_cast<double>(total - done) / static_cast<double>(done)) +
                " left";
    return text;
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
    if (enabled_ && delay_.count() == 0) draw(progress_text(0, 1, 0));
}

void ProgressLine::update(uint64_t done, uint64_t total)
{
    if (!enabled_) return;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    if (elapsed < delay_) return;
    draw(progress_text(done, total, elapsed.count()));
}

void ProgressLine::draw(const std::string& text)
{
    if (text == shown_) return;
    std::string line = "\r";
    line += text;
    if (text.size() < width_) line.append(width_ - text.size(), ' ');
    width_ = std::max(width_, text.size());
    shown_ = text;
    set_interrupt_progress_width(width_);
    write_all(descriptor_, line);
}

void ProgressLine::finish()
{
    if (width_ == 0) return;
    std::string blank(width_ + 2, ' ');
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
