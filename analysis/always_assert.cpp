#include "always_assert.h"

#include <cstdio>
#include <cstdlib>

void always_assert_failed(const char* expression, const char* unit, int line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, unit, line);
    std::abort();
}
