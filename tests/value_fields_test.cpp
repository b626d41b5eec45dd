// The value-field scanners: the AVX2 one, the portable one and the bytewise
// reference split lines alike and read every short plain decimal exactly as
// static_cast<float>(atof(field)); the bulk conversion matches the plain one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "table/value_fields.h"
#include "float_bits.h"

namespace {

// A line's value fields as a scanner sees them: the text, the NUL that ends
// the line, and read-ahead full of tabs, digits and points that must not be
// taken for part of the line.
struct ScanLine {
    explicit ScanLine(const std::string& text) : bytes(text)
    {
        bytes += '\0';
        for (size_t k = 0; k < kScanReadAhead + 16; ++k) bytes += "\t7.5\t"[k % 5];
    }
    const char* first() const { return bytes.data(); }
    const char* end() const { return bytes.data() + bytes.find('\0'); }
    std::string bytes;
};

struct Scanned {
    uint32_t count = 0;
    std::vector<FieldDigits> digits;
    std::vector<double> divisors;
    std::vector<OtherField> others;
    std::vector<bool> other;  // per field
};

Scanned scan_with(ValueScanner scanner, const ScanLine& line, uint32_t ncols)
{
    Scanned s;
    s.digits.assign(ncols, FieldDigits{0, 0});
    s.divisors.assign(ncols, 1.0);
    s.others.resize(ncols);
    std::vector<const char*> stops(ncols + kScanStopSlack);
    ValueScan scan{s.digits.data(), s.divisors.data(), s.others.data(), 0, stops.data()};
    s.count = scanner(line.first(), line.end(), ncols, scan);
    s.others.resize(scan.other_count);
    s.other.assign(s.count, false);
    for (const OtherField& o : s.others) s.other.at(o.column) = true;
    return s;
}

std::vector<std::string> fields_of(const std::string& text)
{
    std::vector<std::string> fields(1);
    for (char ch : text) {
        if (ch == '\t')
            fields.emplace_back();
        else
            fields.back() += ch;
    }
    return fields;
}

float value_of(const Scanned& s, uint32_t j)
{
    float value;
    convert_field_digits_plain(&s.digits[j], &s.divisors[j], 1, &value);
    return value;
}

std::vector<ValueScanner> fast_scanners()
{
    std::vector<ValueScanner> scanners{scan_value_fields_portable};
    if (have_avx2_value_scan()) scanners.push_back(scan_value_fields_avx2);
    return scanners;
}

// Checks every scanner against the bytewise one on the line `text` (value
// fields only) read with ncols columns.
void expect_scanners_agree(const std::string& text, uint32_t ncols)
{
    SCOPED_TRACE("line '" + text + "', " + std::to_string(ncols) + " columns");
    const ScanLine line(text);
    const std::vector<std::string> fields = fields_of(text);
    const Scanned reference = scan_with(scan_value_fields_bytewise, line, ncols);
    ASSERT_EQ(reference.count, std::min<size_t>(ncols, fields.size()));
    for (uint32_t j = 0; j < reference.count; ++j) {
        if (reference.other[j]) continue;
        ASSERT_EQ(bits_of(value_of(reference, j)), bits_of(atof_float(fields[j]))) << "field '" << fields[j] << "'";
    }
    for (const OtherField& o : reference.others) {
        ASSERT_EQ(std::string(o.begin, o.end), fields[o.column]);
        ASSERT_TRUE(o.end == line.end() || *o.end == '\t');
    }
    for (ValueScanner scanner : fast_scanners()) {
        const bool avx2 = scanner == scan_value_fields_avx2;
        SCOPED_TRACE(avx2 ? "AVX2 scanner" : "portable scanner");
        const Scanned fast = scan_with(scanner, line, ncols);
        ASSERT_EQ(fast.count, reference.count);
        for (uint32_t j = 0; j < fast.count; ++j) {
            // The portable scanner takes decimals of up to 8 digits only.
            if (avx2) {
                ASSERT_EQ(fast.other[j], reference.other[j]) << "field '" << fields[j] << "'";
            }
            if (fast.other[j]) continue;
            ASSERT_FALSE(reference.other[j]) << "field '" << fields[j] << "'";
            ASSERT_EQ(uint64_t{fast.digits[j].high} * 100000000 + fast.digits[j].low,
                      uint64_t{reference.digits[j].high} * 100000000 + reference.digits[j].low)
                << "field '" << fields[j] << "'";
            ASSERT_EQ(fast.divisors[j], reference.divisors[j]) << "field '" << fields[j] << "'";
        }
        for (const OtherField& o : fast.others) ASSERT_EQ(std::string(o.begin, o.end), fields[o.column]);
    }
}

std::string digits(std::mt19937& random, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k) text += static_cast<char>('0' + random() % 10);
    return text;
}

// Mostly short decimals of every shape, also missing markers, empty fields,
// long numbers, exponents and junk.
std::string random_field(std::mt19937& random)
{
    const unsigned kind = random() % 100;
    if (kind < 4) return "NA";
    if (kind < 6) return "";
    if (kind < 8) return std::string(1 + random() % 20, "0123456789.-+eEx N\x80\xff"[random() % 18]);
    if (kind < 10) return digits(random, 1 + static_cast<int>(random() % 3)) + "e" + digits(random, 1);
    const char* signs[] = {"", "", "", "-", "+"};
    std::string text = signs[random() % 5];
    const int total = kind < 70 ? 1 + static_cast<int>(random() % 8) : 1 + static_cast<int>(random() % 20);
    const int whole = static_cast<int>(random() % static_cast<unsigned>(total + 1));
    text += digits(random, whole);
    if (whole < total || random() % 4 == 0) text.append(".").append(digits(random, total - whole));
    return text;
}

TEST(ValueFields, ScannersAgreeOnGeneratedLines)
{
    std::mt19937 random(4711);
    for (int round = 0; round < 6000; ++round) {
        const int count = 1 + static_cast<int>(random() % (round % 10 == 0 ? 200 : 12));
        std::string text;
        for (int k = 0; k < count; ++k) {
            if (k > 0) text += '\t';
            text += random_field(random);
        }
        for (uint32_t ncols : {1u, 2u, static_cast<uint32_t>(count), static_cast<uint32_t>(count) + 3}) {
            expect_scanners_agree(text, ncols);
            if (HasFailure()) return;
        }
    }
}

// Every digit count, every place of the point, with and without a sign and
// leading zeros; around the 15-byte window a field must fit.
TEST(ValueFields, ReadEveryShapeOfShortDecimal)
{
    for (int total = 1; total <= 17; ++total) {
        for (int whole = 0; whole <= total; ++whole) {
            for (const char* sign : {"", "-", "+"}) {
                for (const char* pattern : {"9876543210987654321", "0000000000000000001", "1000000000000000000"}) {
                    std::string field(sign);
                    field.append(pattern, static_cast<size_t>(whole));
                    if (whole < total) field.append(".").append(pattern + whole, static_cast<size_t>(total - whole));
                    expect_scanners_agree(field, 1);
                    expect_scanners_agree("1\t" + field + "\t2.5", 3);
                    expect_scanners_agree(field + "." , 1);  // a point at the end
                }
            }
        }
    }
    for (const char* field : {"-0.000", "+0", "-0", ".5", "5.", "-.5", ".", "-", "+", "-.", "0", "00000000000000.0",
                              "999999999999999", "9999999999999999", "-99999999999999", "0.00000000000001"}) {
        expect_scanners_agree(field, 1);
    }
}

// A field of every length up to 17 with each byte value at each place: only
// digits, one point and a sign in front make a short decimal.
TEST(ValueFields, RejectEveryOtherByteAtEveryPlace)
{
    for (size_t length = 1; length <= 17; ++length) {
        for (size_t place = 0; place < length; ++place) {
            for (int byte = 1; byte < 256; ++byte) {
                if (byte == '\t') continue;
                std::string field(length, '4');
                if (length > 3) field[length / 2] = '.';
                field[place] = static_cast<char>(byte);
                expect_scanners_agree(field + "\t1", 2);
                if (HasFailure()) return;
            }
        }
    }
}

// Fields whose ends fall on every byte of the windows the scanners read.
TEST(ValueFields, FieldsCrossEveryWindowBoundary)
{
    for (size_t lead = 0; lead < 70; ++lead) {
        for (const char* tail : {"1.25", "-12345.678", "NA", "", "123456789012.5", "1234567890123456.5"}) {
            std::string text = lead == 0 ? "" : std::string(lead - 1, '7') + "\t";
            text += tail;
            text += "\t3.5\t0.125\t";
            text += tail;
            expect_scanners_agree(text, 5);
            expect_scanners_agree(text, 2);
        }
    }
}

TEST(ValueFields, BulkConversionMatchesThePlainOne)
{
    std::mt19937 random(99);
    for (uint32_t count = 0; count <= 40; ++count) {
        std::vector<FieldDigits> digits(count);
        std::vector<double> divisors(count);
        for (uint32_t j = 0; j < count; ++j) {
            digits[j] = FieldDigits{static_cast<uint32_t>(random() % 10000000), static_cast<uint32_t>(random() % 100000000)};
            if (random() % 3 == 0) digits[j].high = 0;
            double divisor = 1;
            for (unsigned k = random() % 15; k > 0; --k) divisor *= 10;
            divisors[j] = random() % 2 == 0 ? divisor : -divisor;
        }
        std::vector<float> fast(count + 1, 42.0f), plain(count + 1, 42.0f);
        convert_field_digits(digits.data(), divisors.data(), count, fast.data());
        convert_field_digits_plain(digits.data(), divisors.data(), count, plain.data());
        for (uint32_t j = 0; j <= count; ++j) ASSERT_EQ(bits_of(fast[j]), bits_of(plain[j])) << count << " " << j;
        for (uint32_t j = 0; j < count; ++j) {
            // The same number written out as a decimal, for atof.
            int fraction = 0;
            for (double d = divisors[j] < 0 ? -divisors[j] : divisors[j]; d > 1; d /= 10) ++fraction;
            std::string all = std::to_string(uint64_t{digits[j].high} * 100000000 + digits[j].low);
            if (all.size() <= static_cast<size_t>(fraction)) all.insert(0, static_cast<size_t>(fraction) + 1 - all.size(), '0');
            const size_t whole = all.size() - static_cast<size_t>(fraction);
            std::string decimal(divisors[j] < 0 ? "-" : "");
            decimal.append(all, 0, whole).append(".").append(all, whole);
            ASSERT_EQ(bits_of(plain[j]), bits_of(atof_float(decimal))) << decimal;
        }
    }
}

}  // namespace
