// The load report: why a load failed, and the value fields that were not
// plain numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "p_libdata.h"
#include "table_snapshot.h"
#include "test_support.h"

namespace {

struct Report {
    int32_t result;
    bool loaded;
    ReadReport report;
};

Report report_for(const std::string& path)
{
    GeneTable table = new GeneRecord[1]();  // a stale block, released first
    Report r;
    r.result = read_table_report(path.c_str(), &table, &r.report);
    r.loaded = take_snapshot(r.result, table).loaded;
    return r;
}

// A literal with its NUL bytes.
template <size_t N>
std::string bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

Report report_for_text(const std::string& text)
{
    ScratchDir dir;
    return report_for(dir.write("t.txt", text));
}

TEST(ReadReport, NamesEachKindOfFailure)
{
    ScratchDir dir;
    const std::string missing = dir.file("missing.txt");
    const std::string folder = dir.file("folder");
    mkdir(folder.c_str(), 0700);
    const std::string packed = gzip_member("ID\tName\tS1\ng\tn\t1\n");
    const struct {
        std::string path;
        int32_t result;
        int32_t failure;
        std::string text;
    } cases[] = {
        {missing, -98, kReadCannotOpen, "cannot open " + missing + ": No such file or directory"},
        {folder, -98, kReadIsDirectory, folder + " is a directory"},
        {dir.write("empty.txt", ""), -98, kReadNoDataLines, "no data lines"},
        {dir.write("header.txt", "\nID\tName\tS1\n \n"), -98, kReadNoDataLines, "no data lines"},
        {dir.write("headless.txt", "g\tn\t1\n"), -97, kReadNoHeader,
         "no header line (a line holding ID and Name and at least three tab-separated fields)"},
        {dir.write("cut.gz", packed.substr(0, packed.size() - 3)), -98, kReadCorrupt,
         dir.file("cut.gz") + ": compressed data are truncated or corrupt; nothing was loaded"},
        {"/proc/self/mem", -98, kReadFailed, "cannot read /proc/self/mem: Input/output error"},
        {dir.write("good.txt", "ID\tName\tS1\ng\tn\t1\n"), 1, kReadOk, ""},
        {dir.write("t.bz2", bytes("BZh91AY&SY\x12\x34")), -98, kReadCompressed,
         dir.file("t.bz2") + " is compressed with bzip2: decompress it first (only gzip-compressed tables are read "
                             "as they are)"},
        {dir.write("t.xz", bytes("\xfd" "7zXZ\0\0\x04\xe6")), -98, kReadCompressed,
         dir.file("t.xz") + " is compressed with xz: decompress it first (only gzip-compressed tables are read "
                            "as they are)"},
        {dir.write("t.zst", bytes("\x28\xb5\x2f\xfd\x24\x05")), -98, kReadCompressed,
         dir.file("t.zst") + " is compressed with zstd: decompress it first (only gzip-compressed tables are read "
                             "as they are)"},
        {dir.write("t.zip", bytes("PK\x03\x04\x14\0ID\tName\tS1\ng\tn\t1\n")), -98, kReadCompressed,
         dir.file("t.zip") + " is compressed with zip: decompress it first (only gzip-compressed tables are read "
                             "as they are)"},
        // Text that only starts like bzip2 data is a table.
        {dir.write("bz.txt", "BZh9\tn\t1\nID\tName\tS1\n"), 1, kReadOk, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Report r = report_for(c.path);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.loaded, c.result > 0);
        EXPECT_EQ(r.report._failure, c.failure);
        EXPECT_EQ(read_failure_text(r.report, c.path.c_str()), c.text);
    }
    GeneTable table = nullptr;
    EXPECT_EQ(read_table_report(missing.c_str(), &table, nullptr), -98);
}

TEST(ReadReport, CountsValueFieldsThatAreNotPlainNumbers)
{
    const Report r = report_for_text(
        "ID\tName\tA\tB\tC\tD\n"
        "g1\tn\t1.5\tNA\t2\t3\textra\n"
        "g2\tn\t1,5\tx\t\t1e39\n"
        "g3\tn\t+1\t-0\t.5\t5.\r\n"
        "\n"
        "g4\tn\t 1\t1e\tinf\t0x1p3\n"
        "g5\tn\t1e-50\t7\n");
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.report._failure, kReadOk);
    EXPECT_EQ(r.report._odd_fields, 9u);
    EXPECT_EQ(r.report._odd_line, 3u);
    EXPECT_EQ(r.report._odd_column, 3u);
    EXPECT_STREQ(r.report._odd_text, "1,5");
    EXPECT_EQ(odd_values_text(r.report),
              "9 value fields were not plain numbers; the first at line 3, field 3, '1,5' read as 1");
}

TEST(ReadReport, SaysNothingForPlainTables)
{
    const Report r = report_for_text("ID\tName\tA\tB\ng\tn\t1\tNA\nh\tm\t-2.5e3\tnan\nshort\tS\n");
    EXPECT_EQ(r.report._odd_fields, 0u);
    EXPECT_EQ(odd_values_text(r.report), "");
}

struct RaggedCase {
    std::string text;  // the data lines after the header "ID Name A B"
    uint64_t count;
    uint64_t line;
    std::string summary;
};

TEST(ReadReport, SumsUpLinesWithAnotherNumberOfFields)
{
    const std::string lacking =
        "1 data line does not have the header's 4 fields: line 2 has 3 (the values it lacks are missing)";
    const RaggedCase cases[] = {
        {"g\tn\t1\t2\nh\tm\t3\t4\r\ni\tk\t5\t6\t\n", 0, 0, ""},
        {"g\tn\t1\n", 1, 2, lacking},
        {"g\tn\t1\t2\n\nh\tm\t3\t4\t5\nshort\n", 2, 4,
         "2 data lines do not have the header's 4 fields; the first, line 4, has 5 (the fields beyond the header's "
         "are ignored)"},
        // A trailing empty value goes with the trimming, like a missing one.
        {"g\tn\t1\t\t\n", 1, 2, lacking},
        {"\tn\t1\t2\ng\tn\t1\n", 2, 2,
         "2 data lines do not have the header's 4 fields; the first, line 2, has 3, its empty first field having been "
         "trimmed away: its values stand one field to the left"},
    };
    for (const RaggedCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Report r = report_for_text("ID\tName\tA\tB\n" + c.text);
        ASSERT_TRUE(r.loaded);
        EXPECT_EQ(r.report._header_fields, 4u);
        EXPECT_EQ(r.report._ragged_lines, c.count);
        EXPECT_EQ(r.report._ragged_line, c.line);
        EXPECT_EQ(ragged_lines_text(r.report), c.summary);
    }
    // Lines before the header are data lines too.
    const Report early = report_for_text("early\t1\nID\tName\tA\tB\ng\tn\t1\t2\n");
    EXPECT_EQ(early.report._ragged_lines, 1u);
    EXPECT_EQ(early.report._ragged_line, 1u);
}

TEST(ReadReport, TellsThatANulByteCutTheHeader)
{
    const Report r = report_for_text(bytes("\nID\tName\tA\tB\0C\tD\ng\tn\t1\t2\t3\t4\n"));
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.report._header_nul_column, 4u);
    EXPECT_EQ(r.report._header_line, 2u);
    EXPECT_EQ(r.report._odd_fields, 0u);
    const std::vector<std::string> expected = {
        "a NUL byte in field 4 of the header line (line 2) cut the header there: 2 sample columns were read; "
        "remove the NUL bytes from the file",
        "1 data line does not have the header's 4 fields: line 3 has 6 (the fields beyond the header's are ignored)"};
    EXPECT_EQ(read_notes(r.report), expected);

    const Report sound = report_for_text("ID\tName\tA\tB\ng\tn\t1\t2\n");
    EXPECT_EQ(header_cut_text(sound.report), "");
    EXPECT_TRUE(read_notes(sound.report).empty());
}

struct OddCase {
    std::string text;   // the data lines after the header "ID Name A B"
    uint64_t count;
    uint64_t line;
    uint32_t column;
    std::string shown;  // the text the summary shows
    std::string summary;
};

class OddValues : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddValues, AreSummedUpWithTheFirstOne)
{
    const OddCase& c = GetParam();
    const Report r = report_for_text("ID\tName\tA\tB\n" + c.text);
    EXPECT_EQ(r.report._odd_fields, c.count);
    EXPECT_EQ(r.report._odd_line, c.line);
    EXPECT_EQ(r.report._odd_column, c.column);
    EXPECT_EQ(std::string(r.report._odd_text), c.shown);
    EXPECT_LT(std::strlen(r.report._odd_text), sizeof r.report._odd_text);
    EXPECT_EQ(odd_values_text(r.report), c.summary);
}

const std::string kLong = "1" + std::string(60, 'x');

std::string accents()
{
    std::string text = "x";
    for (int k = 0; k < 30; ++k) text += "\xc3\xa9";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddValues,
    ::testing::Values(
        OddCase{"g\tn\tabc\t1\n", 1, 2, 3, "abc",
                "1 value field was not a plain number; at line 2, field 3, 'abc' read as 0"},
        OddCase{"g\tn\t1\t\t9\n", 1, 2, 4, "", "1 value field was not a plain number; at line 2, field 4, '' read as 0"},
        OddCase{"g\tn\t-1e39\t1\n", 1, 2, 3, "-1e39",
                "1 value field was not a plain number; at line 2, field 3, '-1e39' read as -inf"},
        OddCase{bytes("g\tn\t1\t2\0junk\t5\n"), 1, 2, 4, "2\\0junk",
                "1 value field was not a plain number; at line 2, field 4, '2\\0junk' cut at a NUL byte"},
        OddCase{bytes("g\tn\tx\t2\0y\n"), 2, 2, 3, "x",
                "2 value fields were not plain numbers; the first at line 2, field 3, 'x' read as 0"},
        OddCase{bytes("g\tn\t1\tab\0c\n"), 1, 2, 4, "ab\\0c",
                "1 value field was not a plain number; at line 2, field 4, 'ab\\0c' cut at a NUL byte"},
        OddCase{bytes("g\tn\t1\t2\n\0lost\tline\n"), 1, 3, 1, "\\0lost",
                "1 value field was not a plain number; at line 3, field 1, '\\0lost' cut at a NUL byte"},
        OddCase{bytes("\0early\ng\tn\tabc\t1\n"), 2, 2, 1, "\\0early",
                "2 value fields were not plain numbers; the first at line 2, field 1, '\\0early' cut at a NUL byte"},
        OddCase{"g\tn\ta\rb\t1\n", 1, 2, 3, "a\\x0db",
                "1 value field was not a plain number; at line 2, field 3, 'a\\x0db' read as 0"},
        OddCase{"g\tn\t1\t" + kLong + "\n", 1, 2, 4, kLong.substr(0, 44) + "...",
                "1 value field was not a plain number; at line 2, field 4, '" + kLong.substr(0, 44) + "...' read as 1"},
        OddCase{"g\tn\t" + accents() + "\t1\n", 1, 2, 3, accents().substr(0, 43) + "...",
                "1 value field was not a plain number; at line 2, field 3, '" + accents().substr(0, 43) +
                    "...' read as 0"}));

}  // namespace
