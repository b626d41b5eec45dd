// Preconditions that stay checked in every build type, Release included.
#pragma once

// Reports "Assertion failed: <expression>, file <unit>, line <line>" on
// standard error and aborts.
[[noreturn]] void always_assert_failed(const char* expression, const char* unit, int line);

// Stops the program when `expression` is false, naming the expression text,
// the source unit and the line.
#define ALWAYS_ASSERT(unit, expression) \
    ((expression) ? static_cast<void>(0) : always_assert_failed(#expression, unit, __LINE__))
