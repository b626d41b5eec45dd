// A self-overwriting line on a terminal that tells how far the scoring is.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// "tolbrane: scoring 42% of pairs, 0:12 elapsed, 0:17 left" (no time left
// before the first pair is done).
std::string progress_text(uint64_t done, uint64_t total, double elapsed_seconds);

// The longest of the line's forms that leaves the last of `columns` columns
// free: the whole text, then without " of pairs", then with the time left
// alone (the time elapsed while none is known), then the share alone; empty
// when not even "tolbrane: scoring 100%" would fit. Columns 0 (unknown) take
// the whole text.
std::string progress_text_within(uint64_t done, uint64_t total, double elapsed_seconds, size_t columns);

// The width of the terminal on descriptor, 0 when it is unknown.
size_t terminal_columns(int descriptor);

class ProgressLine {
public:
    // Shows nothing unless `enabled`; the line appears once `delay` has passed.
    ProgressLine(int descriptor, bool enabled, std::chrono::milliseconds delay);
    ~ProgressLine() { finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // On standard error when it is a terminal, after about a second (or the
    // milliseconds in TOLBRANE_PROGRESS_DELAY_MS, which the tests shorten).
    static ProgressLine on_standard_error();

    // Starts the clock; with no delay the line is drawn at once.
    void start();
    // Draws the line, cut to the terminal's width as it is now.
    void update(uint64_t done, uint64_t total);
    // Erases the line, if one was drawn.
    void finish();

    // A scoring progress callback over a ProgressLine.
    static bool report(void* context, uint64_t done, uint64_t total);

private:
    void draw(uint64_t done, uint64_t total, double elapsed_seconds);

    int descriptor_;
    bool enabled_;
    std::chrono::milliseconds delay_;
    std::chrono::steady_clock::time_point started_;
    size_t width_ = 0;  // columns of the terminal line that the line now shown takes
    std::string shown_;
};
