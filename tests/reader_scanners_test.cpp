// The reader gives the same table and the same load report whichever value
// scanner it uses: the one this machine picks, the portable one and the
// bytewise reference.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "table/table_load.h"
#include "table_snapshot.h"
#include "test_support.h"

namespace {

LoadedSnapshot load_with(const std::string& path, ValueScanner scanner, size_t block = LoadTuning{}.block_size)
{
    LoadTuning tuning;
    tuning.scanner = scanner;
    tuning.block_size = block;
    return load_snapshot(path, tuning);
}

void expect_same(const LoadedSnapshot& a, const LoadedSnapshot& b)
{
    EXPECT_EQ(a.snapshot, b.snapshot);
    EXPECT_EQ(a.report._odd_fields, b.report._odd_fields);
    EXPECT_EQ(a.report._odd_line, b.report._odd_line);
    EXPECT_EQ(a.report._odd_column, b.report._odd_column);
    EXPECT_STREQ(a.report._odd_text, b.report._odd_text);
    EXPECT_EQ(odd_values_text(a.report), odd_values_text(b.report));
}

// Lines of every kind the value fields can hold: short and long decimals,
// signs, missing markers, empty and odd fields, lines cut short or running
// past the header's columns, CR LF ends, a NUL byte.
std::string mixed_table(unsigned seed)
{
    std::mt19937 random(seed);
    const char* odd[] = {"NA", "nan", "n.d.", "", "x", "1e5", "1,5", " 2", "-", ".", "+.5", "0x10", "inf",
                         "123456789012345678", "1.5.5", "\x80", "--1", "7\r"};
    std::string text = "ID\tName";
    const int columns = 30;
    for (int k = 0; k < columns; ++k) text.append("\tS").append(std::to_string(k));
    text += "\n";
    for (int g = 0; g < 400; ++g) {
        text.append("g").append(std::to_string(g)).append("\tname ").append(std::to_string(g));
        const int fields = g % 17 == 0 ? static_cast<int>(random() % 40) : columns;
        for (int k = 0; k < fields; ++k) {
            text += '\t';
            if (random() % 12 == 0) {
                text += odd[random() % (sizeof odd / sizeof odd[0])];
                continue;
            }
            if (random() % 5 == 0) text += random() % 2 == 0 ? '-' : '+';
            const int digits = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 16 : 6));
            const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 2));
            for (int d = 0; d < digits; ++d) {
                if (d == point) text += '.';
                text += static_cast<char>('0' + random() % 10);
            }
        }
        if (g == 200) text += std::string("\t5\0cut", 6);
        text += g % 3 == 0 ? "\r\n" : "\n";
    }
    return text;
}

TEST(ReaderScanners, GiveTheSameTableAndReport)
{
    ScratchDir dir;
    for (unsigned seed : {1u, 2u, 3u}) {
        const std::string path = dir.write("t.txt", mixed_table(seed));
        const LoadedSnapshot reference = load_with(path, scan_value_fields_bytewise);
        ASSERT_TRUE(reference.snapshot.loaded);
        ASSERT_GT(reference.report._odd_fields, 0u);
        expect_same(load_with(path, nullptr), reference);
        expect_same(load_with(path, scan_value_fields_portable), reference);
        if (have_avx2_value_scan()) expect_same(load_with(path, scan_value_fields_avx2), reference);
        // Blocks shorter than a line move the line's bytes under the scanners.
        expect_same(load_with(path, nullptr, 97), reference);
    }
}

}  // namespace
