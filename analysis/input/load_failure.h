// Load failures as the library reports them: a status, the file at fault,
// the line and the reason.
#pragma once

#include <cstdint>
#include <string>

#include "tolbrane.h"

// The failure of a table file's load from its report (the reader's reason as
// the message).
LoadFailure table_load_failure(const ReadReport& report, const char* path);

// A failure of `status` in `file`, found on `line` (0: none).
LoadFailure load_failure(LoadStatus status, const std::string& file, uint64_t line, std::string message,
                         int error = 0);
