// The 10x directory reader with its failures told apart.
#pragma once

#include "tolbrane.h"

// read_10x_directory, with the failure's status, file and line.
bool read_10x_files(const char* path, SparseTable* table, LoadFailure* failure);
