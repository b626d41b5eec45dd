// The value-field scanner and the digit conversion for processors of the
// Avx2 instruction set (instruction_sets.inc: AVX2, BMI1, BMI2, POPCNT and
// the rest): one field per 16-byte window, its digits lined up by one shuffle
// and combined by three multiply-adds. This unit is built with those
// instructions enabled, and value_fields.cpp calls it only where the
// processor has them all; it defines nothing that other units share.
#include "value_fields.h"

#include "short_decimal.h"

#if defined(__AVX2__) && defined(__BMI2__)
#define TOLBRANE_VALUE_SCAN_AVX2 1
#include <immintrin.h>
#endif

#if defined(TOLBRANE_VALUE_SCAN_AVX2)

namespace {

// One entry per field shape: whether the field starts with a sign, its length
// (0 to 15) and where its first point stands (0 to 15, 16 for none). `order`
// picks the field's digits, right-aligned, for a byte shuffle; `divisors` are
// 10^k and -10^k for the k digits after the point.
struct alignas(32) FieldShape {
    uint8_t order[16];
    double divisors[2];
};

constexpr unsigned kShapes = 17 * 2 * 16;
constexpr unsigned shape_of(unsigned sign, unsigned point, unsigned length) { return (point * 2 + sign) * 16 + length; }

struct ShapeTable {
    FieldShape shapes[kShapes];
    // The bytes of a field of the shape that must be digits, one bit each;
    // a bit that no field has where the shape holds no digit.
    uint32_t digits[kShapes];
};

constexpr ShapeTable make_shape_table()
{
    ShapeTable table{};
    for (unsigned sign = 0; sign < 2; ++sign) {
        for (unsigned point = 0; point <= 16; ++point) {
            for (unsigned length = 0; length < 16; ++length) {
                const unsigned index = shape_of(sign, point, length);
                FieldShape& shape = table.shapes[index];
                for (unsigned k = 0; k < 16; ++k) shape.order[k] = 0x80;  // a zero byte
                unsigned out = 16;
                uint32_t digits = 0;
                for (unsigned k = length; k-- > sign;) {
                    if (k == point) continue;
                    shape.order[--out] = static_cast<uint8_t>(k);
                    digits |= uint32_t{1} << k;
                }
                table.digits[index] = digits != 0 ? digits : uint32_t{1} << 31;
                const unsigned fraction = point < length ? length - 1 - point : 0;
                double power = 1;
                for (unsigned k = 0; k < fraction; ++k) power *= 10;
                shape.divisors[0] = power;
                shape.divisors[1] = -power;
            }
        }
    }
    return table;
}

constexpr ShapeTable kShapeTable = make_shape_table();

// 1 for '+', 3 for '-', 0 for every other byte: bit 0 a sign, bit 1 a minus.
struct LeadTable {
    uint8_t kinds[256];
};

constexpr LeadTable make_lead_table()
{
    LeadTable table{};
    table.kinds[static_cast<unsigned char>('+')] = 1;
    table.kinds[static_cast<unsigned char>('-')] = 3;
    return table;
}

constexpr LeadTable kLeadTable = make_lead_table();

// The digits of a field of the shape, its bytes less '0' in `values`, as
// high * 10^8 + low in the first eight bytes.
inline __m128i digit_values_16(__m128i values, unsigned shape)
{
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kShapeTable.shapes[shape].order));
    const __m128i lined_up = _mm_shuffle_epi8(values, order);
    const __m128i pairs = _mm_maddubs_epi16(lined_up, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    return _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
}

inline unsigned lead_of(const char* p) { return kLeadTable.kinds[static_cast<unsigned char>(*p)]; }

}  // namespace

// Two steps, so that no field waits for the one before it: first the stops
// of the fields (tabs and the NUL at the end), 32 bytes at a time; then each
// field from a 16-byte window. Reads up to 31 bytes past `end`.
uint32_t scan_value_fields_avx2(const char* first, const char* end, uint32_t ncols, ValueScan& scan)
{
    const char** const stops = scan.stops;
    uint32_t count = 0;
    for (const char* base = first;; base += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base));
        unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(
            _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\t')), _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()))));
        const bool last = end - base < 32;
        if (last) bits = _bzhi_u32(bits, static_cast<unsigned>(end - base) + 1);
        const unsigned found = static_cast<unsigned>(_mm_popcnt_u32(bits));
        // Four at a time without a test for each; the slack takes the overshoot.
        const char** out = stops + count;
        for (unsigned k = 0; k < found; k += 4) {
            for (unsigned m = 0; m < 4; ++m) {
                out[k + m] = base + _tzcnt_u32(bits);
                bits = _blsr_u32(bits);
            }
        }
        count += found;
        if (last || count >= ncols) break;
    }
    count = count < ncols ? count : ncols;

    FieldDigits* const digits_out = scan.digits;
    double* const divisors_out = scan.divisors;
    OtherField* const others_out = scan.others;
    uint32_t others = 0;
    const char* p = first;
    for (uint32_t j = 0; j < count; ++j) {
        const char* const stop = stops[j];
        const size_t length = static_cast<size_t>(stop - p);
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const unsigned digits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)));
        const unsigned points = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.'))));
        const unsigned lead = lead_of(p);
        const unsigned n = static_cast<unsigned>(length) & 15;
        const unsigned shape = shape_of(lead & 1, _tzcnt_u32(_bzhi_u32(points, n) | 0x10000), n);
        // Digits where the shape has them, so nothing else but the sign in
        // front and the point.
        if ((_bzhi_u32(digits, n) == kShapeTable.digits[shape]) & (length <= 15)) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(digits_out + j), digit_values_16(values, shape));
            divisors_out[j] = kShapeTable.shapes[shape].divisors[lead >> 1];
        } else {
            others_out[others++] = OtherField{j, p, stop};
        }
        p = stop + 1;
    }
    scan.other_count = others;
    return count;
}

void convert_field_digits_avx2(const FieldDigits* digits, const double* divisors, uint32_t count, float* values)
{
    const __m256i highs_then_lows = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256d hundred_million = _mm256_set1_pd(1e8);
    uint32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m256i both = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits + j)), highs_then_lows);
        const __m256d high = _mm256_cvtepi32_pd(_mm256_castsi256_si128(both));
        const __m256d low = _mm256_cvtepi32_pd(_mm256_extracti128_si256(both, 1));
        // Exact: both terms and the sum stay below 2^53.
        const __m256d mantissa = _mm256_add_pd(_mm256_mul_pd(high, hundred_million), low);
        _mm_storeu_ps(values + j, _mm256_cvtpd_ps(_mm256_div_pd(mantissa, _mm256_loadu_pd(divisors + j))));
    }
    convert_field_digits_plain(digits + j, divisors + j, count - j, values + j);
}

#else

// Built without AVX2 (another architecture): the portable forms stand in.
uint32_t scan_value_fields_avx2(const char* first, const char* end, uint32_t ncols, ValueScan& scan)
{
    return scan_value_fields_portable(first, end, ncols, scan);
}

void convert_field_digits_avx2(const FieldDigits* digits, const double* divisors, uint32_t count, float* values)
{
    convert_field_digits_plain(digits, divisors, count, values);
}

#endif
