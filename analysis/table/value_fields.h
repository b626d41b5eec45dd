// The value fields of a data line, read in bulk: every field that is a short
// plain decimal becomes its digits and a divisor, every other field is listed
// for the caller to read one by one. The numbers are made afterwards, many at
// a time, each exactly static_cast<float>(atof(field)).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu_features.h"

// The digits of a decimal of up to 15 digits, as high * 10^8 + low.
struct FieldDigits {
    uint32_t high;  // the digits before the last eight
    uint32_t low;   // the last eight digits
};

// A value field that is not a short plain decimal: [begin, end).
struct OtherField {
    uint32_t column;
    const char* begin;
    const char* end;
};

// Entries of ValueScan::stops beyond one per column.
constexpr size_t kScanStopSlack = 64;

// Where a scan puts its results; each array holds one entry per column.
// A column listed in `others` keeps whatever its digits and divisor held.
struct ValueScan {
    FieldDigits* digits;
    double* divisors;  // +-10^k: the number is digits / divisor
    OtherField* others;
    uint32_t other_count;
    const char** stops;  // room for a scanner's own use, kScanStopSlack more entries
};

// Bytes after a line's end that a scan may read (and ignore).
constexpr size_t kScanReadAhead = 64;

// Reads the value fields that start at `first`, at most ncols (at least 1) of
// them: fields end at a tab or at `end`, the line's end, which holds a NUL. No
// NUL stands before it, and kScanReadAhead readable bytes follow it. Returns how many
// fields were read (at least 1); fields 0 to that count - 1 are either in
// `digits` and `divisors` or in `others`, in column order.
// A short plain decimal is [+-]d+[.d*] or [+-].d+ with at most 15 digits in a
// field of at most 15 bytes.
using ValueScanner = uint32_t (*)(const char* first, const char* end, uint32_t ncols, ValueScan& scan);

// The scanner for a processor with `features`: the AVX2 one where it has the
// Avx2 instruction set of instruction_sets.inc (and double arithmetic is
// exact), else the portable one.
ValueScanner value_scanner_for(CpuFeatureSet features);

// The scanner for this machine, chosen once.
ValueScanner value_scanner();

// Whether value_scanner() is the AVX2 one.
bool have_avx2_value_scan();

// With the Avx2 instruction set; call only where have_avx2_value_scan().
uint32_t scan_value_fields_avx2(const char* first, const char* end, uint32_t ncols, ValueScan& scan);

// With SSE2 or 64-bit words (find_tabs and read_short_decimal); decimals of
// up to 8 digits only, and none on big-endian machines.
uint32_t scan_value_fields_portable(const char* first, const char* end, uint32_t ncols, ValueScan& scan);

// A byte at a time, the reference for the tests: the same fields as the AVX2
// scanner in digits and in others.
uint32_t scan_value_fields_bytewise(const char* first, const char* end, uint32_t ncols, ValueScan& scan);

// values[j] = digits[j] / divisors[j] for j < count, rounded to the nearest
// double and then to the nearest float: in AVX2 where have_avx2_value_scan().
void convert_field_digits(const FieldDigits* digits, const double* divisors, uint32_t count, float* values);

// The same with AVX2; call only where have_avx2_value_scan().
void convert_field_digits_avx2(const FieldDigits* digits, const double* divisors, uint32_t count, float* values);

// The same in plain arithmetic: the reference for the tests.
void convert_field_digits_plain(const FieldDigits* digits, const double* divisors, uint32_t count, float* values);
