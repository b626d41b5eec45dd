#include <cstdio>

#include "tolbrane.h"

void print_note(const std::string& text) { std::fprintf(stderr, "tolbrane: %s\n", text.c_str()); }
