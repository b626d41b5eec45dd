// The word-at-a-time short decimal against its bytewise reference and atof.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "float_bits.h"
#include "references/reader_references.h"
#include "table/byte_words.h"
#include "table/short_decimal.h"

namespace {

// Reads `field`, followed by a tab and digits that must not be taken for part
// of it, both ways; both must agree, and a decimal read must be atof's.
void expect_agree(const std::string& field)
{
    SCOPED_TRACE("field '" + field + "'");
    const std::string bytes = field + "\t12345678901234567890";
    const char* const stop = bytes.data() + field.size();
    ShortDecimal fast{-1, 0.0};
    ShortDecimal plain{-1, 0.0};
    const bool fast_read = read_short_decimal(bytes.data(), stop, fast);
    const bool plain_read = read_short_decimal_bytewise(bytes.data(), stop, plain);
    ASSERT_EQ(fast_read, plain_read);
    if (!plain_read) return;
    ASSERT_EQ(fast.mantissa, plain.mantissa);
    ASSERT_EQ(fast.divisor, plain.divisor);
    const float value = static_cast<float>(static_cast<double>(fast.mantissa) / fast.divisor);
    ASSERT_EQ(bits_of(value), bits_of(static_cast<float>(std::atof(field.c_str()))));
}

TEST(ShortDecimal, AgreesWithItsReferenceOnEveryShape)
{
    if (!kWordsAreLittleEndian || !kDoubleArithmeticIsExact) GTEST_SKIP() << "no word path on this machine";
    for (int total = 0; total <= 10; ++total) {
        for (int whole = 0; whole <= total; ++whole) {
            for (const char* sign : {"", "-", "+"}) {
                for (bool point : {false, true}) {
                    if (!point && whole < total) continue;
                    std::string field(sign);
                    field.append("98765432109", static_cast<size_t>(whole));
                    if (point) field.append(".").append("01234567890", static_cast<size_t>(total - whole));
                    expect_agree(field);
                }
            }
        }
    }
    for (const char* field : {"-0.000", "-0", "+0", "0", "00000000", "0.0000001", "99999999", "9999.9999", ".", "-",
                              "+", "", "1..2", "1.2.", "--1", "+-1"}) {
        expect_agree(field);
    }
}

TEST(ShortDecimal, RejectsEveryOtherByteAtEveryPlace)
{
    if (!kWordsAreLittleEndian || !kDoubleArithmeticIsExact) GTEST_SKIP() << "no word path on this machine";
    for (size_t length = 1; length <= 10; ++length) {
        for (size_t place = 0; place < length; ++place) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string field(length, '3');
                if (length > 2) field[length - 2] = '.';
                field[place] = static_cast<char>(byte);
                if (byte == 0) field.resize(place);  // atof stops there too
                expect_agree(field);
                if (HasFailure()) return;
            }
        }
    }
}

TEST(ShortDecimal, ReadsRandomDecimalsAsAtofDoes)
{
    if (!kWordsAreLittleEndian || !kDoubleArithmeticIsExact) GTEST_SKIP() << "no word path on this machine";
    std::mt19937 random(31);
    for (int round = 0; round < 300000; ++round) {
        const int total = 1 + static_cast<int>(random() % 8);
        const int whole = static_cast<int>(random() % static_cast<unsigned>(total + 1));
        std::string field(random() % 4 == 0 ? "-" : "");
        for (int k = 0; k < whole; ++k) field += static_cast<char>('0' + random() % 10);
        if (whole < total) {
            field += '.';
            for (int k = whole; k < total; ++k) field += static_cast<char>('0' + random() % 10);
        }
        expect_agree(field);
        if (HasFailure()) return;
    }
}

}  // namespace
