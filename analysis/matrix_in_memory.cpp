// Matrices in a caller's memory (a NumPy or R array), and the links they
// mark.
#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "huge_pages.h"
#include "tolbrane.h"

namespace {

// Clears rows [first, end) to the state of a freshly created matrix.
void clear_rows(int8_t* cells, uint32_t n, uint32_t first, uint32_t end)
{
    std::memset(cells + size_t{first} * n, 0, size_t{end - first} * n);
    for (size_t k = first; k < end; ++k) cells[k * n + k] = 1;
}

// Index of the first nonzero byte of row[from, to), or to. Link marks are
// sparse, so zero bytes are passed over eight at a time.
size_t next_mark(const int8_t* row, size_t from, size_t to)
{
    for (uint64_t word = 0; from + sizeof word <= to; from += sizeof word) {
        std::memcpy(&word, row + from, sizeof word);
        if (word != 0) break;
    }
    while (from < to && row[from] == 0) ++from;
    return from;
}

}  // namespace

std::vector<int8_t*> assoc_matrix_in(int8_t* cells, uint32_t n, int32_t threads, bool (*keep_going)(void*),
                                     void* context)
{
    // A large matrix is mostly fresh pages that the kernel has to fault in:
    // they are asked for as huge pages and cleared on several threads, each
    // its own run of rows of a block.
    const size_t bytes = size_t{n} * n;
    constexpr size_t kLarge = size_t{16} << 20;
    if (bytes >= kLarge) advise_huge_pages(cells, bytes);
    const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const uint32_t workers =
        bytes >= kLarge ? std::clamp<uint32_t>(static_cast<uint32_t>(std::max(threads, 1)), 1, hardware) : 1;
    const uint32_t block = keep_going == nullptr ? n : static_cast<uint32_t>(std::max<size_t>(1, kLarge / n));
    for (uint32_t first = 0; first < n; first += std::min(block, n - first)) {
        if (keep_going != nullptr && !keep_going(context)) return {};
        const uint32_t rows = std::min(block, n - first);
        std::vector<std::thread> helpers;
        try {
            for (uint32_t t = 1; t < workers; ++t)
                helpers.emplace_back(clear_rows, cells, n, first + static_cast<uint32_t>(uint64_t{rows} * t / workers),
                                     first + static_cast<uint32_t>(uint64_t{rows} * (t + 1) / workers));
        } catch (const std::system_error&) {
            // No thread to spare: this thread clears what the helpers did not take.
            clear_rows(cells, n, first + static_cast<uint32_t>(uint64_t{rows} * (helpers.size() + 1) / workers),
                       first + rows);
        }
        clear_rows(cells, n, first, first + static_cast<uint32_t>(uint64_t{rows} / workers));
        for (std::thread& helper : helpers) helper.join();
    }
    if (keep_going != nullptr && !keep_going(context)) return {};
    std::vector<int8_t*> rows(n);
    for (size_t k = 0; k < n; ++k) rows[k] = cells + k * n;
    return rows;
}

MiLinkArrays matrix_links(AssocMatrix MI, uint32_t n)
{
    // The link marks are read row by row of the lower triangle, twice: once
    // to count the pairs of each first gene, once to put each pair in its
    // place.
    std::vector<uint64_t> next(size_t{n} + 1, 0);
    for (uint32_t j = 1; j < n; ++j)
        for (size_t i = next_mark(MI[j], 0, j); i < j; i = next_mark(MI[j], i + 1, j)) ++next[i + 1];
    for (uint32_t i = 0; i < n; ++i) next[i + 1] += next[i];
    MiLinkArrays links;
    links._first.resize(next[n]);
    links._second.resize(next[n]);
    links._score.resize(next[n]);
    for (uint32_t j = 1; j < n; ++j)
        for (size_t i = next_mark(MI[j], 0, j); i < j; i = next_mark(MI[j], i + 1, j)) {
            const uint64_t at = next[i]++;
            links._first[at] = static_cast<uint32_t>(i);
            links._second[at] = j;
            links._score[at] = MI[i][j];
        }
    return links;
}
