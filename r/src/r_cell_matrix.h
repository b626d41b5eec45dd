// The byte matrix the library's builders fill, in memory of its own, and its
// copy into the cells of an R integer matrix.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tolbrane.h"

// An n x n matrix as create_assoc_matrix makes it (all zero, diagonal 1), in
// one block set up by assoc_matrix_in on up to `threads` threads. Throws
// std::bad_alloc when there is no memory for it.
class CellMatrix {
public:
    CellMatrix(uint32_t n, int32_t threads);
    CellMatrix(const CellMatrix&) = delete;
    CellMatrix& operator=(const CellMatrix&) = delete;

    AssocMatrix rows() { return rows_.data(); }
    // Copies cell [i][j] to out[i + n j], where R's integer matrix (held
    // column by column) has its cell [i + 1, j + 1], on up to `threads`
    // threads.
    void copy_to(int* out, int32_t threads) const;

private:
    struct Release {
        void operator()(int8_t* cells) const;
    };
    size_t n_;
    std::unique_ptr<int8_t[], Release> cells_;
    std::vector<int8_t*> rows_;
};
