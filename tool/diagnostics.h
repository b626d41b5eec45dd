// Notes for a person on standard error.
#pragma once

#include <cstdio>
#include <string>

// Writes "tolbrane: <text>" and a line end on standard error.
inline void note(const std::string& text) { std::fprintf(stderr, "tolbrane: %s\n", text.c_str()); }
