// The tabs of a line, found 64 bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes after a line's end that find_tabs may read (and ignore), and entries
// after the first `max` of `tabs` that it may write.
constexpr size_t kTabReadAhead = 64;
constexpr size_t kTabSlack = 64;

// Stores the positions of the first `max` tabs of [begin, end) in `tabs`
// (which holds max + kTabSlack entries) and returns how many there are, at
// most max.
size_t find_tabs(const char* begin, const char* end, const char** tabs, size_t max);

// The number of tabs in [begin, end), which kTabReadAhead readable bytes
// follow.
size_t count_tabs(const char* begin, const char* end);

// One bit per byte of the 64 at p, set where the byte is a tab: with SSE2
// where the machine has it, and with 64-bit word arithmetic, which every
// machine has. Both are exposed so the tests run both.
uint64_t tab_bits_sse2(const char* p);
uint64_t tab_bits_words(const char* p);
bool have_sse2_tab_bits();
