// The edge table: one row per listed pair, in the pair list's order, with
// both scores, the mutual information, its expectation under the null, the
// p-value and the q-value. Written whole or not at all, like the others.
#pragma once

#include <cstdint>
#include <string>

#include "result_file.h"
#include "text_buffer.h"
#include "tolbrane.h"

class EdgeTableFile {
public:
    // Opens the result (see ResultFile) and writes the header line.
    EdgeTableFile(const char* path, Unwritable unwritable);
    // Appends the row of genes first < second; q < 0 shows "NA".
    void add(const InputTable& table, uint32_t first, uint32_t second, double score, double reverse_score,
             double mi_bits, double expected_mi, const std::string& p, double q);
    // Puts the file in place; false when writing failed.
    bool finish(bool complete);

private:
    ResultFile file_;
    TextBuffer out_;
};
