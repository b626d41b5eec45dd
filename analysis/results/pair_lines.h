// The lines of the linked-pair list, one per linked pair, without the header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "p_libdata.h"
#include "text_buffer.h"

// Formats pair lines "%-14s\t%-14s\t%d\n" into a buffer: IDs padded once,
// cells from a table.
class PairLineWriter {
public:
    // The IDs of the n genes come from id_of(i).
    PairLineWriter(TextBuffer& out, uint32_t n, const std::function<const char*(uint32_t)>& id_of)
        : out_(out), ids_(n, id_of) {}
    PairLineWriter(TextBuffer& out, GeneTable gs, uint32_t n)
        : PairLineWriter(out, n, [gs](uint32_t i) { return gs[i]._id; }) {}
    // The line of genes i and j with the cell given.
    void write(uint32_t i, uint32_t j, int8_t cell);

private:
    // Every gene's "%-14s\t", back to back.
    class PaddedIds {
    public:
        PaddedIds(uint32_t n, const std::function<const char*(uint32_t)>& id_of);
        const char* data(uint32_t i) const { return text_.data() + start_[i]; }
        size_t size(uint32_t i) const { return start_[i + 1] - start_[i]; }

    private:
        static constexpr size_t kIdWidth = 14;
        std::string text_;
        std::vector<size_t> start_;
    };
    // "%d\n" of every signed byte.
    class CellTexts {
    public:
        CellTexts();
        const char* data(int8_t value) const { return text_[index(value)]; }
        size_t size(int8_t value) const { return size_[index(value)]; }

    private:
        static size_t index(int8_t value) { return static_cast<uint8_t>(value); }
        char text_[256][8];
        uint8_t size_[256];
    };

    static constexpr size_t kShortLine = 4096;
    TextBuffer& out_;
    PaddedIds ids_;
    CellTexts cells_;
};

// Appends "%-14s\t%-14s\t%d\n" with the IDs of genes i < j and cell [i][j] for
// every pair whose lower cell [j][i] is nonzero, ordered by i, then by j.
// Reads the lower triangle row by row, 512 columns at a time.
void write_pair_lines(TextBuffer& out, GeneTable gs, uint32_t n, AssocMatrix MI);
