// Refusing result paths that would destroy data.
#pragma once

#include <string>

// The ERROR line (with its line end) that stops a run before anything is
// read or written, or an empty text when the paths are safe. In this order:
// a result path naming the input file itself (the same device and inode, so
// links and other spellings count; the pair list's path first), then the two
// result paths naming the same regular file, or the same new file once their
// directories are resolved. Targets that are not regular files (/dev/null, a
// FIFO) may be shared by both results, and so may the process's own streams
// (/dev/stdout, /dev/stderr), which both results are written through.
std::string result_path_conflict(const char* infile, const char* outfile, const char* outffile);
