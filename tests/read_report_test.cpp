// The load report: why a load failed, and the value fields that were not
// plain numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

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

// A literal with its NUL bytes.
template <size_t N>
std::string bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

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
