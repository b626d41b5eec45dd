// One result file, written whole or not at all.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// Where a result goes and how it gets there:
// - a path that does not exist yet, or an existing regular file (symbolic
//   links followed, so a link keeps pointing at the new file), is written to
//   a hidden temporary file beside it that replaces it only once completely
//   written, flushed and closed; the new file gets the old file's permissions
//   and owner, or those of a plain create;
// - any other existing target (a device, a FIFO, a terminal, /dev/stdout) is
//   opened and written directly;
// - when neither can be opened, the text goes to standard output, with a note
//   on standard error.
// An interruption (SIGINT, SIGTERM, SIGHUP) removes the temporary file.
class ResultFile {
public:
    explicit ResultFile(const char* path);
    ~ResultFile();  // an unfinished temporary file is removed
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    FILE* stream() const { return stream_; }

    // Flushes and closes the stream (standard output is only flushed) and,
    // when `complete`, puts a temporary file in place. False when anything
    // written was lost or `complete` is false; the temporary file is then gone
    // and the old file untouched.
    bool finish(bool complete);

private:
    bool open_temporary(const std::string& target, mode_t mode, const struct stat* old);
    void discard_temporary();

    FILE* stream_ = nullptr;
    std::string target_;     // the file a temporary one replaces
    std::string temporary_;  // empty unless writing to one
};
