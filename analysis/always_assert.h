// Preconditions that stay checked in every build type, Release included.
#pragma once

// Reports "Assertion failed: <expression>, file <unit>, line <line>" on
// standard error and aborts.
[[noreturn]] void always_assert_failed(const char* expression, const char* unit, int line);

// Stops the program when `expression` is false, naming the expression text,
// the source unit and the line.
#define ALWAYS_ASSERT(unit, expression) ALWAYS_ASSERT_TEXT(unit, expression, #expression)

// The same with the reported text given: a wrapper macro that fixes the unit
// must stringify the expression itself, before NULL and the like expand.
#define ALWAYS_ASSERT_TEXT(unit, expression, text) \
    ((expression) ? static_cast<void>(0) : always_assert_failed(text, unit, __LINE__))
