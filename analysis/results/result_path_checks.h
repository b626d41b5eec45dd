// Refusing result paths that would destroy data: result_path_conflict, in
// tolbrane.h. The same device and inode tell the input file under any
// spelling; targets that are not regular files (/dev/null, a FIFO) may be
// shared by both results, and so may the process's own streams (/dev/stdout,
// /dev/stderr), which both results are written through.
#pragma once

#include "tolbrane.h"
