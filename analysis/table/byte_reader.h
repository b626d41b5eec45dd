// A source of bytes read front to back, and why it stopped early.
#pragma once

#include <cstddef>
#include <cstdint>

#include "p_libdata.h"

class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Copies up to n (> 0) bytes to dst: their number, 0 at the end, -1 on a
    // failure, which failure() and error() then describe.
    virtual ptrdiff_t read(char* dst, size_t n) = 0;

    ReadFailure failure() const { return failure_; }
    int32_t error() const { return error_; }

protected:
    // Records the failure; -1 for read(), false for the functions that open.
    ptrdiff_t fail(ReadFailure failure, int32_t error)
    {
        failure_ = failure;
        error_ = error;
        return -1;
    }
    bool refuse(ReadFailure failure, int32_t error)
    {
        fail(failure, error);
        return false;
    }
    void clear_failure() { fail(kReadOk, 0); }

private:
    ReadFailure failure_ = kReadOk;
    int32_t error_ = 0;
};
