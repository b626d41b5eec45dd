// One result file, written whole or not at all.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "tolbrane.h"

// Where a result goes and how it gets there:
// - a path that names one of the process's own open streams (/dev/stdout,
//   /dev/stderr, /dev/fd/N, /proc/self/fd/N) is written through that stream,
//   never opened again, so a log it appends to keeps what it holds;
// - a path that does not exist yet, or an existing regular file (symbolic
//   links followed, so a link keeps pointing at the new file), is written to
//   a hidden temporary file beside it that replaces it only once completely
//   written, flushed and closed; the new file gets the old file's permissions
//   and owner, or those of a plain create;
// - any other existing target (a device, a FIFO, a terminal) is opened and
//   written directly;
// - when neither can be opened, the text goes to standard output, with a note
//   on standard error; so does a path marked as derived (see
//   mark_derived_result_path) that would be a file in /dev or /proc. Made
//   with Unwritable::kThrow, it throws UnwritableResult instead, and writes
//   and notes nothing.
// An interruption (SIGINT, SIGTERM, SIGHUP) removes the temporary file.
class ResultFile {
public:
    explicit ResultFile(const char* path, Unwritable unwritable = Unwritable::kStandardOutput);
    ~ResultFile();  // an unfinished temporary file is removed
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    FILE* stream() const { return stream_; }

    // Flushes and closes the stream (standard output and standard error are
    // only flushed) and, when `complete`, puts a temporary file in place.
    // False when anything written was lost or `complete` is false; the
    // temporary file is then gone and the old file untouched.
    bool finish(bool complete);

private:
    bool open_own_stream(int descriptor);
    bool open_temporary(const std::string& target, mode_t mode, const struct stat* old);
    void discard_temporary();

    FILE* stream_ = nullptr;
    int folder_ = -1;        // the target's folder while a temporary file is in use
    std::string name_;       // the target's name in that folder
    std::string temporary_;  // the temporary file's name there; empty unless writing to one
};
