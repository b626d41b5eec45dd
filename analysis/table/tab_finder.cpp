#include "tab_finder.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_words.h"

namespace {

// Bits set in x, without the library call that std::popcount becomes on
// machines not known to have the instruction.
inline unsigned count_bits(uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555;
    x = (x & 0x3333333333333333) + ((x >> 2) & 0x3333333333333333);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<unsigned>((x * 0x0101010101010101) >> 56);
}

}  // namespace

uint64_t tab_bits_words(const char* p)
{
    uint64_t bits = 0;
    if constexpr (!kWordsAreLittleEndian) {
        for (unsigned k = 0; k < 64; ++k) bits |= uint64_t{p[k] == '\t'} << k;
        return bits;
    }
    for (unsigned k = 0; k < 8; ++k) {
        // Gather the high bit of each byte into one byte.
        const uint64_t high = bytes_equal(load_eight(p + 8 * k), '\t') >> 7;
        bits |= ((high * 0x0102040810204080) >> 56) << (8 * k);
    }
    return bits;
}

#if defined(__SSE2__)
uint64_t tab_bits_sse2(const char* p)
{
    const __m128i tab = _mm_set1_epi8('\t');
    uint64_t bits = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab)))} << (16 * k);
    }
    return bits;
}
bool have_sse2_tab_bits() { return true; }
#else
uint64_t tab_bits_sse2(const char* p) { return tab_bits_words(p); }
bool have_sse2_tab_bits() { return false; }
#endif

namespace {

// The tabs among the 64 bytes from chunk on, none past end (the bytes beyond
// it are readable slack).
inline uint64_t chunk_tab_bits(const char* chunk, const char* end)
{
#if defined(__SSE2__)
    uint64_t bits = tab_bits_sse2(chunk);
#else
    uint64_t bits = tab_bits_words(chunk);
#endif
    const size_t left = static_cast<size_t>(end - chunk);
    if (left < 64) bits &= (uint64_t{1} << left) - 1;
    return bits;
}

}  // namespace

size_t find_tabs(const char* begin, const char* end, const char** tabs, size_t max)
{
    size_t found = 0;
    for (const char* chunk = begin; chunk < end && found < max; chunk += 64) {
        uint64_t bits = chunk_tab_bits(chunk, end);
        const size_t count = count_bits(bits);
        // Eight at a time without a test per tab; the slack takes the overshoot.
        const char** out = tabs + found;
        for (size_t written = 0; written < count; written += 8) {
            for (unsigned k = 0; k < 8; ++k) {
                out[written + k] = chunk + std::countr_zero(bits);
                bits &= bits - 1;
            }
        }
        found += count;
    }
    return found < max ? found : max;
}

size_t count_tabs(const char* begin, const char* end)
{
    size_t count = 0;
    for (const char* chunk = begin; chunk < end; chunk += 64) count += count_bits(chunk_tab_bits(chunk, end));
    return count;
}
