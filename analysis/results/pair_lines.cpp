#include "pair_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBlock = 64;   // columns of one 64-bit mask
constexpr uint32_t kPass = 512;   // columns per pass over the rows

// Bit k set where row[k] is nonzero, for k < width <= 64.
uint64_t nonzero_mask(const int8_t* row, uint32_t width)
{
    uint64_t mask = 0;
    uint32_t k = 0;
    for (; k + 8 <= width; k += 8) {
        uint64_t word;
        std::memcpy(&word, row + k, sizeof word);
        if (word == 0) continue;
        for (uint32_t b = k; b < k + 8; ++b) mask |= uint64_t{row[b] != 0} << b;
    }
    for (; k < width; ++k) mask |= uint64_t{row[k] != 0} << k;
    return mask;
}

}  // namespace

PairLineWriter::PaddedIds::PaddedIds(uint32_t n, const std::function<const char*(uint32_t)>& id_of) : start_(n + 1)
{
    for (uint32_t i = 0; i < n; ++i) {
        start_[i] = text_.size();
        const char* id = id_of(i);
        const size_t length = std::strlen(id);
        text_.append(id, length);
        if (length < kIdWidth) text_.append(kIdWidth - length, ' ');
        text_.push_back('\t');
    }
    start_[n] = text_.size();
}

PairLineWriter::CellTexts::CellTexts()
{
    for (int value = -128; value < 128; ++value)
        size_[index(static_cast<int8_t>(value))] =
            static_cast<uint8_t>(std::snprintf(text_[index(static_cast<int8_t>(value))], 8, "%d\n", value));
}

void PairLineWriter::write(uint32_t i, uint32_t j, int8_t cell)
{
    const size_t first = ids_.size(i), second = ids_.size(j), third = cells_.size(cell);
    if (first + second + third > kShortLine) {
        out_.append(ids_.data(i), first);
        out_.append(ids_.data(j), second);
        out_.append(cells_.data(cell), third);
        return;
    }
    char* at = out_.reserve(kShortLine);
    std::memcpy(at, ids_.data(i), first);
    std::memcpy(at + first, ids_.data(j), second);
    std::memcpy(at + first + second, cells_.data(cell), third);
    out_.commit(first + second + third);
}

void write_pair_lines(TextBuffer& out, GeneTable gs, uint32_t n, AssocMatrix MI)
{
    if (n < 2) return;
    PairLineWriter lines(out, gs, n);
    // For the columns of one pass: the rows linked to each, one bit per row.
    // A pass reads kPass bytes of each row below it: several cache lines in a
    // row, which the processor fetches ahead, rather than one line per row.
    const uint32_t words = (n + 63) / 64;
    std::vector<uint64_t> rows_of(size_t{kPass} * words, 0);
    for (uint32_t first = 0; first + 1 < n; first += kPass) {
        const uint32_t width = std::min(kPass, n - first);
        uint64_t columns_with_links[kPass / kBlock] = {};
        for (uint32_t j = first + 1; j < n; ++j) {
            const uint32_t seen = std::min(width, j - first);
            for (uint32_t block = 0; block * kBlock < seen; ++block) {
                uint64_t mask = nonzero_mask(MI[j] + first + block * kBlock, std::min(kBlock, seen - block * kBlock));
                columns_with_links[block] |= mask;
                for (; mask != 0; mask &= mask - 1) {
                    const uint32_t column = block * kBlock + static_cast<uint32_t>(std::countr_zero(mask));
                    rows_of[size_t{column} * words + j / 64] |= uint64_t{1} << (j % 64);
                }
            }
        }
        for (uint32_t block = 0; block < kPass / kBlock; ++block)
            for (uint64_t linked = columns_with_links[block]; linked != 0; linked &= linked - 1) {
                const uint32_t column = block * kBlock + static_cast<uint32_t>(std::countr_zero(linked));
                uint64_t* bits = &rows_of[size_t{column} * words];
                for (uint32_t w = (first + column + 1) / 64; w < words; ++w) {
                    for (uint64_t word = bits[w]; word != 0; word &= word - 1) {
                        const uint32_t i = first + column, j = w * 64 + static_cast<uint32_t>(std::countr_zero(word));
                        lines.write(i, j, MI[i][j]);
                    }
                    bits[w] = 0;
                }
            }
    }
}
