#include "value_fields.h"

#include <algorithm>

#include "cpu_features.h"
#include "short_decimal.h"
#include "tab_finder.h"

namespace {

// The decimal [field, stop) as a scanner takes it: at most 15 bytes, a sign
// only in front, one point at most, 1 to 15 digits.
bool read_scanned_decimal(const char* field, const char* stop, FieldDigits& digits, double& divisor)
{
    if (stop - field > 15) return false;
    const char* p = field;
    const bool negative = p < stop && *p == '-';
    if (p < stop && (*p == '-' || *p == '+')) ++p;
    uint64_t mantissa = 0;
    int count = 0;
    int fraction = 0;
    bool point = false;
    for (; p < stop; ++p) {
        if (*p == '.' && !point) {
            point = true;
        } else if (*p >= '0' && *p <= '9') {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            fraction += point;
            ++count;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    digits.high = static_cast<uint32_t>(mantissa / 100000000);
    digits.low = static_cast<uint32_t>(mantissa % 100000000);
    divisor = kSignedPowersOfTen[negative][fraction];
    return true;
}

}  // namespace

uint32_t scan_value_fields_bytewise(const char* first, const char* end, uint32_t ncols, ValueScan& scan)
{
    uint32_t j = 0;
    uint32_t others = 0;
    for (const char* p = first;; ++p) {
        const char* stop = p;
        while (stop < end && *stop != '\t') ++stop;
        if (!kDoubleArithmeticIsExact || !read_scanned_decimal(p, stop, scan.digits[j], scan.divisors[j]))
            scan.others[others++] = OtherField{j, p, stop};
        ++j;
        if (stop == end || j == ncols) break;
        p = stop;
    }
    scan.other_count = others;
    return j;
}

static_assert(kScanStopSlack >= kTabSlack && kScanReadAhead >= kTabReadAhead, "find_tabs reads and writes beyond");

uint32_t scan_value_fields_portable(const char* first, const char* end, uint32_t ncols, ValueScan& scan)
{
    const char** const tabs = scan.stops;
    const size_t tab_count = find_tabs(first, end, tabs, ncols);
    tabs[tab_count] = end;
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(ncols, tab_count + 1));
    uint32_t others = 0;
    const char* p = first;
    for (uint32_t j = 0; j < count; ++j) {
        const char* const stop = tabs[j];
        ShortDecimal number;
        bool plain = false;
        if constexpr (kWordsAreLittleEndian && kDoubleArithmeticIsExact) plain = read_short_decimal(p, stop, number);
        if (plain) {
            scan.digits[j] = FieldDigits{0, static_cast<uint32_t>(number.mantissa)};
            scan.divisors[j] = number.divisor;
        } else {
            scan.others[others++] = OtherField{j, p, stop};
        }
        p = stop + 1;
    }
    scan.other_count = others;
    return count;
}

void convert_field_digits_plain(const FieldDigits* digits, const double* divisors, uint32_t count, float* values)
{
    for (uint32_t j = 0; j < count; ++j) {
        const double mantissa = static_cast<double>(digits[j].high) * 1e8 + static_cast<double>(digits[j].low);
        values[j] = static_cast<float>(mantissa / divisors[j]);
    }
}

ValueScanner value_scanner_for(CpuFeatureSet features)
{
    return kDoubleArithmeticIsExact && cpu::runs(features, cpu::kAvx2Set) ? scan_value_fields_avx2
                                                                           : scan_value_fields_portable;
}

ValueScanner value_scanner()
{
    static const ValueScanner chosen = value_scanner_for(cpu_features());
    return chosen;
}

bool have_avx2_value_scan() { return value_scanner() == scan_value_fields_avx2; }

void convert_field_digits(const FieldDigits* digits, const double* divisors, uint32_t count, float* values)
{
    if (have_avx2_value_scan())
        convert_field_digits_avx2(digits, divisors, count, values);
    else
        convert_field_digits_plain(digits, divisors, count, values);
}
