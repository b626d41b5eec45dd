// The value-field scanner and the digit conversion for processors with AVX2
// and BMI: one field per 16-byte window, its digits lined up by one shuffle.
#include "value_fields.h"

#include <cstring>

#include "plain_decimal.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TOLBRANE_VALUE_SCAN_AVX2 1
#include <immintrin.h>
#endif

#if defined(TOLBRANE_VALUE_SCAN_AVX2)

namespace {

#define AVX2_TARGET __attribute__((target("avx2,bmi,bmi2")))

// One entry per field shape: the field's length (0 to 15) and where its point
// stands (0 to 15, 16 for none). `order` picks the field's bytes other than
// the point, right-aligned, for a byte shuffle; `divisors` are 10^k and -10^k
// for the k digits after the point.
constexpr unsigned kShapes = 17 * 16;
constexpr unsigned shape_of(unsigned point, unsigned length) { return point * 16 + length; }

struct ShapeTable {
    alignas(16) uint8_t order[kShapes][16];
    double divisors[2][kShapes];
};

constexpr ShapeTable make_shape_table()
{
    ShapeTable table{};
    for (unsigned point = 0; point <= 16; ++point) {
        for (unsigned length = 0; length < 16; ++length) {
            const unsigned shape = shape_of(point, length);
            uint8_t* order = table.order[shape];
            for (unsigned k = 0; k < 16; ++k) order[k] = 0x80;  // a zero byte
            unsigned out = 16;
            for (unsigned k = length; k-- > 0;)
                if (k != point) order[--out] = static_cast<uint8_t>(k);
            const unsigned fraction = point < length ? length - 1 - point : 0;
            double power = 1;
            for (unsigned k = 0; k < fraction; ++k) power *= 10;
            table.divisors[0][shape] = power;
            table.divisors[1][shape] = -power;
        }
    }
    return table;
}

constexpr ShapeTable kShapeTable = make_shape_table();

bool detect_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

}  // namespace

bool have_avx2_value_scan()
{
    static const bool has = kDoubleArithmeticIsExact && detect_avx2();
    return has;
}

// Reads up to 15 bytes past `end`.
AVX2_TARGET uint32_t scan_value_fields_avx2(const char* first, const char* end, uint32_t ncols, ValueScan& scan)
{
    const __m128i zero_char = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i point = _mm_set1_epi8('.');
    const __m128i tens = _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1);
    const __m128i hundreds = _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1);
    const __m128i ten_thousands = _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1);
    uint32_t j = 0;
    uint32_t others = 0;
    for (const char* p = first;; ++p) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i values = _mm_sub_epi8(bytes, zero_char);
        const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(values, nine), values);
        const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(is_digit));
        const unsigned stops = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))));
        const unsigned points = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, point)));
        const unsigned lead = static_cast<unsigned char>(*p);
        const unsigned sign = ((lead - '+') & ~2u) == 0;  // '+' or '-'
        // The field's bytes and its stop; all bits when no stop is in sight.
        const unsigned field = _blsmsk_u32(stops);
        const unsigned field_points = points & field;
        // Every byte of the field a digit but the sign in front, the first
        // point and the stop; and at least one digit.
        const unsigned allowed = sign | _blsi_u32(field_points) | _blsi_u32(stops);
        const char* stop;
        if ((_andn_u32(digits, field) == allowed) & ((digits & field) != 0)) {
            const unsigned length = _tzcnt_u32(stops);
            const unsigned shape = shape_of(_tzcnt_u32(field_points | 0x10000), length);
            const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kShapeTable.order[shape]));
            const __m128i lined_up = _mm_shuffle_epi8(_mm_and_si128(values, is_digit), order);
            const __m128i pairs = _mm_maddubs_epi16(lined_up, tens);
            const __m128i fours = _mm_madd_epi16(pairs, hundreds);
            const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), ten_thousands);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(scan.digits + j), eights);
            scan.divisors[j] = kShapeTable.divisors[lead == '-'][shape];
            stop = p + length;
        } else {
            if (stops != 0) {
                stop = p + _tzcnt_u32(stops);
            } else {
                const void* tab_at = std::memchr(p, '\t', static_cast<size_t>(end - p));
                stop = tab_at != nullptr ? static_cast<const char*>(tab_at) : end;
            }
            scan.others[others++] = OtherField{j, p, stop};
        }
        ++j;
        if (stop == end || j == ncols) break;
        p = stop;
    }
    scan.other_count = others;
    return j;
}

AVX2_TARGET static void convert_field_digits_avx2(const FieldDigits* digits, const double* divisors, uint32_t count,
                                                  float* values)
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

void convert_field_digits(const FieldDigits* digits, const double* divisors, uint32_t count, float* values)
{
    if (have_avx2_value_scan())
        convert_field_digits_avx2(digits, divisors, count, values);
    else
        convert_field_digits_plain(digits, divisors, count, values);
}

#else

bool have_avx2_value_scan() { return false; }

uint32_t scan_value_fields_avx2(const char* first, const char* end, uint32_t ncols, ValueScan& scan)
{
    return scan_value_fields_portable(first, end, ncols, scan);
}

void convert_field_digits(const FieldDigits* digits, const double* divisors, uint32_t count, float* values)
{
    convert_field_digits_plain(digits, divisors, count, values);
}

#endif
