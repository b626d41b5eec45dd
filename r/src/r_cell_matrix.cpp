#include "r_cell_matrix.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "huge_pages.h"

namespace {

// From this size on, the fresh pages a matrix faults in are asked for as
// huge pages: hundreds of times fewer faults.
constexpr size_t kLarge = size_t{16} << 20;

void advise_large(void* start, size_t bytes)
{
    if (bytes >= kLarge) advise_huge_pages(start, bytes);
}

#if defined(__SSE2__)

// Sign-extends the 16 bytes of v to ints and stores them at out[0..15].
inline void store_widened(int* out, __m128i v)
{
    // Each byte is spread over a 32-bit lane, then shifted down with its sign.
    const __m128i low = _mm_unpacklo_epi8(v, v);
    const __m128i high = _mm_unpackhi_epi8(v, v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_srai_epi32(_mm_unpacklo_epi16(low, low), 24));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_srai_epi32(_mm_unpackhi_epi16(low, low), 24));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_srai_epi32(_mm_unpacklo_epi16(high, high), 24));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_srai_epi32(_mm_unpackhi_epi16(high, high), 24));
}

// Copies the 16 x 16 cells from row i0 and column j0 on: four rounds of
// interleaving row k with row k + 8 transpose 16 x 16 bytes.
inline void copy_square16(const int8_t* cells, size_t n, int* out, size_t i0, size_t j0)
{
    __m128i rows[16];
    __m128i next[16];
    for (size_t k = 0; k < 16; ++k)
        rows[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + (i0 + k) * n + j0));
    for (int round = 0; round < 4; ++round) {
        for (size_t k = 0; k < 8; ++k) {
            next[2 * k] = _mm_unpacklo_epi8(rows[k], rows[k + 8]);
            next[2 * k + 1] = _mm_unpackhi_epi8(rows[k], rows[k + 8]);
        }
        std::copy(next, next + 16, rows);
    }
    for (size_t k = 0; k < 16; ++k) store_widened(out + (j0 + k) * n + i0, rows[k]);
}

#endif

// Copies cell [i][j] of the row-major bytes to out[i + n j] for i in
// [i0, i1) and j in [j0, j1).
void copy_cells(const int8_t* cells, size_t n, int* out, size_t i0, size_t i1, size_t j0, size_t j1)
{
    for (size_t j = j0; j < j1; ++j) {
        int* column = out + j * n;
        for (size_t i = i0; i < i1; ++i) column[i] = cells[i * n + j];
    }
}

// Copies the columns [first, end) of the row-major bytes into the
// column-major out, a square of 64 x 64 cells at a time so that the rows read
// stay in the first-level cache. Rows n bytes apart are too far apart for the
// processor to fetch them ahead by itself: the rows of a later square are
// asked for in advance.
void copy_columns(const int8_t* cells, size_t n, int* out, size_t first, size_t end)
{
    constexpr size_t kBlock = 64;
    constexpr size_t kAhead = 256;
    for (size_t j0 = first; j0 < end; j0 += kBlock) {
        const size_t j1 = std::min(j0 + kBlock, end);
        for (size_t i0 = 0; i0 < n; i0 += kBlock) {
            const size_t i1 = std::min(i0 + kBlock, n);
            size_t j = j0;
#if defined(__SSE2__)
            for (size_t k = i0 + kAhead; k < std::min(i1 + kAhead, n); ++k) {
                _mm_prefetch(reinterpret_cast<const char*>(cells + k * n + j0), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(cells + k * n + j1 - 1), _MM_HINT_T0);
            }
            for (; j + 16 <= j1; j += 16) {
                size_t i = i0;
                for (; i + 16 <= i1; i += 16) copy_square16(cells, n, out, i, j);
                copy_cells(cells, n, out, i, i1, j, j + 16);
            }
#endif
            copy_cells(cells, n, out, i0, i1, j, j1);
        }
    }
}

}  // namespace

void CellMatrix::Release::operator()(int8_t* cells) const { std::free(cells); }

CellMatrix::CellMatrix(uint32_t n, int32_t threads) : n_(n)
{
    cells_.reset(static_cast<int8_t*>(std::malloc(std::max<size_t>(n_ * n_, 1))));
    if (!cells_) throw std::bad_alloc();
    rows_ = assoc_matrix_in(cells_.get(), n, threads);
}

void CellMatrix::copy_to(int* out, int32_t threads) const
{
    advise_large(out, n_ * n_ * sizeof(int));
    // A small matrix is copied on this thread alone.
    const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const size_t workers =
        n_ * n_ >= kLarge ? std::clamp<uint32_t>(static_cast<uint32_t>(std::max(threads, 1)), 1, hardware) : 1;
    const auto columns = [&](size_t part) { return n_ * part / workers; };
    std::vector<std::thread> helpers;
    size_t taken = 1;
    try {
        for (; taken < workers; ++taken)
            helpers.emplace_back(copy_columns, cells_.get(), n_, out, columns(taken), columns(taken + 1));
    } catch (const std::system_error&) {
        // No thread to spare: this thread copies what the helpers did not take.
        copy_columns(cells_.get(), n_, out, columns(taken), n_);
    }
    copy_columns(cells_.get(), n_, out, 0, columns(1));
    for (std::thread& helper : helpers) helper.join();
}
