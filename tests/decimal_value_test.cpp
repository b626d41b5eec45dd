#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "table/decimal_value.h"
#include "float_bits.h"

namespace {

// The field followed by its terminator (the NUL at a line's end or a tab)
// and by digits that must not be taken for part of it.
struct FieldBuffer {
    explicit FieldBuffer(const std::string& text, char terminator)
        : bytes(text + terminator + "4242.5" + std::string(64, '9')), length(text.size())
    {
    }
    char* begin() { return bytes.data(); }
    char* end() { return bytes.data() + length; }
    std::string bytes;
    size_t length;
};

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// What the load report takes for a plain number, written out straight: a
// decimal [+-](d+[.d*]|.d+)[(e|E)[+-]d+] that fills the field and reads as a
// finite float, not as 0 when it has a nonzero digit.
bool plain_reference(const std::string& text)
{
    size_t k = text[0] == '+' || text[0] == '-' ? 1 : 0;
    size_t digits = 0;
    bool nonzero = false;
    for (; k < text.size() && (is_digit(text[k]) || (text[k] == '.' && text.find('.') == k)); ++k) {
        digits += is_digit(text[k]);
        nonzero = nonzero || (is_digit(text[k]) && text[k] != '0');
    }
    if (digits == 0) return false;
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k == text.size() || !is_digit(text[k])) return false;
        while (k < text.size() && is_digit(text[k])) ++k;
    }
    const float value = atof_float(text);
    return k == text.size() && std::isfinite(value) && !(value == 0 && nonzero);
}

void expect_reads_as_atof(const std::string& text)
{
    SCOPED_TRACE("field '" + text + "'");
    const uint32_t expected = bits_of(atof_float(text));
    const bool plain = plain_reference(text);
    for (char terminator : {'\0', '\t'}) {
        FieldBuffer field(text, terminator);
        const FieldValue read = read_value_field(field.begin(), field.end());
        EXPECT_EQ(bits_of(read.value), expected);
        EXPECT_EQ(read.plain, plain);
        EXPECT_EQ(field.bytes.substr(0, text.size()), text) << "the field was changed";
    }
}

std::string digits(std::mt19937& random, int count, bool nonzero_first = false)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        const int low = nonzero_first && k == 0 ? 1 : 0;
        text += static_cast<char>('0' + std::uniform_int_distribution<int>(low, 9)(random));
    }
    return text;
}

std::string formatted(const char* format, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST(DecimalValue, ReadsTheNamedAwkwardFieldsAsAtofDoes)
{
    for (const char* text :
         {"0", "-0", "+0", "0.0", "-0.000", ".5", "5.", "-.5", "+.5", ".", "-", "+", "", "1e", "1e+", "1e-", "1E5",
          "1e+05", "1e-05", "0x1p3", "0X10", "-0x1.8p1", "0x", " 1", "  -2.5", "+1", "1,5", "1.5abc", "1.5.5",
          "1..5", "--1", "+-1", "x", "abc", "inf", "-inf", "INF", "infinity", "-infinity", "+Infinity", "-nan",
          "1e39", "-1e39", "3.4028235e38", "3.4028236e38", "1e-39", "1e-45", "1e-46", "1e-50", "1e308", "1e309",
          "1e400", "-1e400", "1e-400", "0e999999999999", "1e99999999999999999999", "000000000000000000000001.5",
          "0.0000000000000000000000000000000000000001", "123456789012345678901234567890",
          "9007199254740993", "9007199254740992.5", "16777217", "16777219", "33554435", "0.1", "0.2", "0.3",
          "12345678.12345678", "99999999.99999999", "0.00000001", "00000000.00000000", "1234567.8",
          "99999999", "999999999", "-12345678.87654321", "1.5\r", "1.5 ", "1\v", "7e0", "7e-0", "7e+0",
          "1.17549435e-38", "1.17549430e-38", "1.4e-45", "7.0064923e-46", "7.0064924e-46",
          "3.40282346638528859811704183484516925440e+38", "3.40282356779733661637539395458142568448e38",
          "1.7976931348623157e308", "1.7976931348623159e308", "2.2250738585072014e-308",
          "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
          // Signs, exponents without digits, infinities, NaNs and hexadecimal.
          "+1.5e3", "+.5", "+5.", "+-1", "++1", "-+1", "+ 1", "+.", "+e1", ".e1", "+.e1", "1.e5", "+1.e-5", "1e5x",
          "1e5.5", "1e--5", "1e+-5", "1.5e", "1.5E+", "e5", "+inf", "+infinity", "infinit", "-infinityx", "infx",
          "-nan(123)", "-nan(0x7ffffffffffff)", "-nan()", "-nan(abc", "-NaN(chars_1)", "-nan(1 2)", "+nan",
          "+nan(5)", "-nanx", "0x1P-1074", "0x.8", "-0x1p-1080", "0x1p128", "+0x10", "0x1.fffffep127", "0xg",
          // Long mantissas: the digits past the 19th still decide.
          "1.00000005960464477539062500000000000000000000001", "1.000000059604644775390625",
          "1.00000005960464477539062499999999999999999999999", "9007199254740993.00000000000000000000001",
          "9007199254740992.99999999999999999999999", "0.000000000000000000000000000000000000000000001",
          "12345678901234567890123456789012345678901234567890e-30", "-00000000000000000000000000000000000000",
          "100000000000000000000000000000000000000e-77", "340282356779733661637539395458142568448",
          "340282356779733661637539395458142568447.99999999999999999"}) {
        expect_reads_as_atof(text);
    }
}

// Text that sits on, just below and just above the midpoint of two
// neighbouring doubles, written out with every digit (hundreds of them near
// the subnormals): the digits far past the 19th decide the rounding. Which
// double it rounds to decides the float where the doubles lie at or next to
// the midpoint of two floats, so most of them do.
TEST(DecimalValue, ReadsLongMantissasAroundDoubleMidpointsAsAtofDoes)
{
    if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no long double to hold the midpoints";
    std::mt19937 random(11);
    std::vector<double> doubles{DBL_TRUE_MIN, DBL_MIN, std::nextafter(DBL_MIN, 0.0), 0.1, 9007199254740992.0, DBL_MAX};
    std::vector<float> floats{0.0f, FLT_TRUE_MIN, FLT_MIN, std::nextafter(FLT_MIN, 0.0f), 1.0f, 16777216.0f, FLT_MAX};
    for (int k = 0; k < 120; ++k) {
        uint32_t bits = static_cast<uint32_t>(random()) & 0x7FFFFFFFu;
        if (k % 3 == 0) bits &= 0x007FFFFFu;  // subnormal
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) floats.push_back(value);
    }
    for (const float value : floats) {
        const float above = std::nextafter(value, INFINITY);
        const double midpoint = (static_cast<double>(value) + (std::isfinite(above) ? above : std::ldexp(1.0, 128))) / 2;
        doubles.push_back(midpoint);
        doubles.push_back(std::nextafter(midpoint, 0.0));
    }
    for (const double value : doubles) {
        const double above = std::nextafter(value, static_cast<double>(INFINITY));
        const long double next = std::isfinite(above) ? above : std::ldexp(1.0L, 1024);  // DBL_MAX's neighbour
        const long double midpoint = (static_cast<long double>(value) + next) / 2;
        for (const long double candidate :
             {midpoint, std::nextafter(midpoint, 0.0L), std::nextafter(midpoint, static_cast<long double>(INFINITY))}) {
            std::vector<char> buffer(1200);
            std::snprintf(buffer.data(), buffer.size(), "%.1100Le", candidate);
            std::string text(buffer.data());
            const size_t exponent = text.find('e');
            const size_t last = text.find_last_not_of('0', exponent - 1);
            const std::string digits = text.substr(0, last + 1);
            const std::string power = text.substr(exponent);
            expect_reads_as_atof(digits + power);
            expect_reads_as_atof("-" + digits + "000000000000000000000000000000001" + power);
            if (HasFailure()) return;
        }
    }
}

TEST(DecimalValue, ReadsGeneratedNumbersAsAtofDoes)
{
    std::mt19937 random(20240521);
    std::uniform_int_distribution<int> pick(0, 99);
    const char* signs[] = {"", "-", "+"};
    for (int round = 0; round < 60000; ++round) {
        const std::string sign = signs[pick(random) % 3];
        // Mostly short numbers (the short path), also long mantissas.
        const int whole = pick(random) < 80 ? pick(random) % 9 : pick(random) % 26;
        const int fraction = pick(random) < 80 ? pick(random) % 9 : pick(random) % 26;
        std::string text = sign + digits(random, whole, pick(random) < 50);
        if (fraction > 0 || pick(random) < 10) text.append(".").append(digits(random, fraction));
        if (pick(random) < 25) {
            const int exponent = pick(random) < 70 ? pick(random) % 50 : pick(random) * 4;
            text += std::string(pick(random) < 50 ? "e" : "E") + signs[pick(random) % 3] + std::to_string(exponent);
        }
        expect_reads_as_atof(text);
        if (HasFailure()) return;
    }
}

// Halfway points between neighbouring floats are where rounding to double
// first and then to float can differ from rounding once.
TEST(DecimalValue, ReadsFloatMidpointsAndBoundariesAsAtofDoes)
{
    std::mt19937 random(7);
    std::vector<float> floats{FLT_MIN, FLT_MAX, FLT_TRUE_MIN, 1.0f, 16.0f, 0.1f, 16777216.0f, 1e-40f, 3e-39f};
    for (int k = 0; k < 4000; ++k) {
        uint32_t bits = static_cast<uint32_t>(random()) & 0x7FFFFFFFu;
        if (k % 2 == 0) bits = (bits & 0x007FFFFFu) | ((117u + static_cast<uint32_t>(random() % 30)) << 23);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) floats.push_back(value);
    }
    for (const float value : floats) {
        const double next = std::nextafter(value, INFINITY);
        const double midpoint = (static_cast<double>(value) + next) / 2;
        for (double candidate : {static_cast<double>(value), midpoint, std::nextafter(midpoint, 0.0),
                                 std::nextafter(midpoint, INFINITY)}) {
            for (const char* format : {"%.9g", "%.17g", "%.25g", "%.60g", "%.16e", "%.8f", "%.3f"}) {
                const std::string text = formatted(format, candidate);
                expect_reads_as_atof(text);
                expect_reads_as_atof(std::string("-").append(text));
            }
        }
        if (HasFailure()) return;
    }
}

struct PlainCase {
    const char* text;
    bool plain;
};

class PlainFields : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainFields, ArePlainOnlyWhenADecimalFillsTheFieldAndFitsAFloat)
{
    for (char terminator : {'\0', '\t'}) {
        FieldBuffer field(GetParam().text, terminator);
        EXPECT_EQ(read_value_field(field.begin(), field.end()).plain, GetParam().plain);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainFields,
    ::testing::Values(PlainCase{"1.5", true}, PlainCase{"-0", true}, PlainCase{"+1", true}, PlainCase{".5", true},
                      PlainCase{"5.", true}, PlainCase{"1e-05", true}, PlainCase{"2.5E+3", true},
                      PlainCase{"12345678901234567890.5", true}, PlainCase{"0.000", true},
                      PlainCase{"3.4028234e38", true}, PlainCase{"1e-45", true},  // the smallest subnormal
                      PlainCase{"", false}, PlainCase{"x", false}, PlainCase{"1,5", false},
                      PlainCase{"1.5abc", false}, PlainCase{"1e", false}, PlainCase{"1e+", false},
                      PlainCase{" 1", false}, PlainCase{"1 ", false}, PlainCase{"0x1p3", false},
                      PlainCase{"inf", false}, PlainCase{"-infinity", false}, PlainCase{"-nan", false},
                      PlainCase{"1e39", false}, PlainCase{"-1e39", false}, PlainCase{"1e400", false},
                      PlainCase{"1e-50", false},  // a nonzero number read as 0
                      PlainCase{".", false}, PlainCase{"-", false}, PlainCase{"+1.5e3", true},
                      PlainCase{"+.5E-2", true}, PlainCase{"1.e5", true}, PlainCase{"0e-400", true},
                      PlainCase{"7.1e-46", true},  // rounds up to the smallest subnormal
                      PlainCase{"100000000000000000000000000000000000001e-30", true},
                      PlainCase{"2.4703282292062328e-324", false}, PlainCase{"1e-400", false},
                      PlainCase{"+inf", false}, PlainCase{"infinity", false}, PlainCase{"-nan(1)", false},
                      PlainCase{"++1", false}, PlainCase{"+-1", false}, PlainCase{"0x10", false},
                      PlainCase{"1e5x", false}, PlainCase{"+", false}));

// Every byte at every place of short and long decimals: the conversion and
// the classification must both stay atof's and the straight reference's.
TEST(DecimalValue, ReadsEveryByteAtEveryPositionAsAtofDoes)
{
    for (int length = 1; length <= 17; ++length) {
        for (int position = 0; position < length; ++position) {
            for (int byte = 1; byte < 256; ++byte) {
                if (byte == '\t') continue;
                std::string text(static_cast<size_t>(length), '7');
                if (length > 8) text[static_cast<size_t>(length / 2)] = '.';
                if (text[static_cast<size_t>(position)] == '.') continue;
                text[static_cast<size_t>(position)] = static_cast<char>(byte);
                expect_reads_as_atof(text);
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
