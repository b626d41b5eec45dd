#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "p_libdata.h"
#include "table/table_load.h"
#include "test_support.h"

namespace {

// Reads `text` as a table file; the table (or null) and the result.
struct Loaded {
    GeneTable table = nullptr;
    int32_t result = 0;
    ~Loaded() { if (table != nullptr) free_table(table); }
};

void load(const std::string& text, Loaded& loaded)
{
    ScratchDir dir;
    loaded.result = read_table(dir.write("table.txt", text).c_str(), &loaded.table);
}

std::vector<std::string> ids_of(GeneTable table)
{
    std::vector<std::string> ids;
    for (uint32_t g = 0; g < gene_count(table); ++g) ids.emplace_back(table[g]._id);
    return ids;
}

std::vector<std::string> columns_of(GeneTable table)
{
    return std::vector<std::string>(table[0]._colnames, table[0]._colnames + table[0]._ncols);
}

void expect_basic_table(const Loaded& loaded)
{
    ASSERT_EQ(loaded.result, 1);
    ASSERT_NE(loaded.table, nullptr);
    ASSERT_EQ(gene_count(loaded.table), 1u);
    const GeneRecord& g = loaded.table[0];
    EXPECT_STREQ(g._id, "g1");
    EXPECT_STREQ(g._name, "gene one");
    ASSERT_EQ(g._ncols, 2u);
    EXPECT_EQ(g._values[0], 1.5f);
    EXPECT_TRUE(std::isnan(g._values[1]));
    EXPECT_EQ(g._mask[0], 1);
    EXPECT_EQ(g._mask[1], 0);
    EXPECT_EQ(g._npresent, 1u);
    EXPECT_EQ(columns_of(loaded.table), (std::vector<std::string>{"S1", "S2"}));
    const GeneRecord& end = loaded.table[1];
    EXPECT_EQ(end._id, nullptr);
    EXPECT_EQ(end._values, nullptr);
    EXPECT_EQ(end._ncols, 0u);
}

class ReaderLayouts : public ::testing::TestWithParam<std::string> {};

TEST_P(ReaderLayouts, GiveTheSameTable)
{
    Loaded loaded;
    load(GetParam(), loaded);
    expect_basic_table(loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Whitespace, ReaderLayouts,
    ::testing::Values("ID\tName\tS1\tS2\ng1\tgene one\t1.5\tNA\n",
                      "ID\tName\tS1\tS2\ng1\tgene one\t1.5\tNA",               // no final LF
                      "ID\tName\tS1\tS2\r\ng1\tgene one\t1.5\tNA\r\n",         // CR LF
                      "ID\tName\tS1\tS2  \ng1\tgene one\t1.5\tNA \t\t\n",      // trailing blanks and tabs
                      "\n  \n\t\n\r\nID\tName\tS1\tS2\n\n \t \ng1\tgene one\t1.5\tNA\n\n",  // blank lines
                      "ID\tName\nID\tName\tS1\tS2\ng1\tgene one\t1.5\tNA\n",   // two-field ID/Name line first
                      " ID\tName\tS1\tS2\n g1\tgene one\t1.5\tNA\n"));         // leading blank trimmed

TEST(Reader, LinesBeforeTheHeaderBecomeTheFirstRecords)
{
    Loaded loaded;
    load("early\tE\t1\t2\nID\tName\tS1\tS2\nlate\tL\t3\t4\nID\tName\tx\ty\n", loaded);
    EXPECT_EQ(loaded.result, 3);
    EXPECT_EQ(ids_of(loaded.table), (std::vector<std::string>{"early", "late", "ID"}));
    EXPECT_EQ(loaded.table[0]._values[1], 2.0f);
    EXPECT_EQ(loaded.table[1]._values[0], 3.0f);
}

TEST(Reader, FindsTheHeaderWordsInsideLongerWordsButCaseSensitively)
{
    Loaded gene_words;
    load("GeneID\tGeneName\tS1\nA\ta\t1\n", gene_words);
    EXPECT_EQ(gene_words.result, 1);
    EXPECT_EQ(columns_of(gene_words.table), (std::vector<std::string>{"S1"}));

    Loaded lowercase;
    load("id\tname\tS1\nA\ta\t1\n", lowercase);
    EXPECT_EQ(lowercase.result, -97);
    EXPECT_EQ(lowercase.table, nullptr);
}

TEST(Reader, ColumnNamesLoseSlashesButKeepQuotes)
{
    Loaded loaded;
    load("ID\tName\tday/1\t\"S1\"\nG/1\tN/1\t1\t2\n", loaded);
    EXPECT_EQ(columns_of(loaded.table), (std::vector<std::string>{"day_1", "\"S1\""}));
    EXPECT_STREQ(loaded.table[0]._id, "G/1");
    EXPECT_STREQ(loaded.table[0]._name, "N/1");
}

TEST(Reader, MissingMarkersStartWithN)
{
    Loaded loaded;
    load("ID\tName\ta\tb\tc\td\te\tf\tg\th\ti\tj\n"
         "g\tn\tNA\tnan\tN/A\tnull\tn.d.\t NA\t\tx\t-2.5e1\t1e-05\n",
         loaded);
    const GeneRecord& g = loaded.table[0];
    const std::vector<int> mask{0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    const std::vector<float> present{0, 0, 0, -25, 1e-05f};
    for (uint32_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(g._mask[k], mask[k]);
        if (mask[k] == 0) {
            uint32_t bits;
            std::memcpy(&bits, &g._values[k], sizeof bits);
            EXPECT_EQ(bits, 0x7FC00000u);
        } else {
            EXPECT_EQ(g._values[k], present[k - 5]);
        }
    }
    EXPECT_EQ(g._npresent, 5u);
}

TEST(Reader, ShortAndLongLines)
{
    Loaded loaded;
    load("ID\tName\tS1\tS2\tS3\n"
         "extra\tE\t1\t2\t3\t4\t5\n"
         "short\tS\t7\n"
         "alone\n"
         "\tshifted\t1\t2\t3\n",
         loaded);
    ASSERT_EQ(loaded.result, 4);
    const GeneRecord* g = loaded.table;
    EXPECT_EQ(g[0]._ncols, 3u);
    EXPECT_EQ(g[0]._values[2], 3.0f);
    EXPECT_EQ(g[0]._npresent, 3u);

    EXPECT_EQ(g[1]._values[0], 7.0f);
    EXPECT_EQ(g[1]._mask[1], 0);
    EXPECT_EQ(g[1]._mask[2], 0);
    EXPECT_TRUE(std::isnan(g[1]._values[2]));
    EXPECT_EQ(g[1]._npresent, 1u);

    EXPECT_STREQ(g[2]._id, "alone");
    EXPECT_STREQ(g[2]._name, "");
    EXPECT_EQ(g[2]._npresent, 0u);

    EXPECT_STREQ(g[3]._id, "shifted");
    EXPECT_STREQ(g[3]._name, "1");
    EXPECT_EQ(g[3]._values[0], 2.0f);
    EXPECT_EQ(g[3]._mask[2], 0);
}

TEST(Reader, HasNoLimitOnLineLengthOrColumns)
{
    const uint32_t columns = 20000;
    std::string text = "ID\tName";
    for (uint32_t k = 0; k < columns; ++k) text.append("\tsample_with_a_long_name_").append(std::to_string(k));
    text += "\ng\tn";
    for (uint32_t k = 0; k < columns; ++k) text.append("\t").append(std::to_string(k % 17));
    Loaded loaded;
    load(text + "\n", loaded);
    ASSERT_EQ(loaded.result, 1);
    ASSERT_EQ(loaded.table[0]._ncols, columns);
    EXPECT_EQ(loaded.table[0]._values[columns - 1], float((columns - 1) % 17));
    EXPECT_STREQ(loaded.table[0]._colnames[columns - 1], "sample_with_a_long_name_19999");
}

// A table of `genes` x `columns` whose value in gene g, column k is
// value_at(g, k); column 3 of every gene is missing.
std::string numbered_table(uint32_t genes, uint32_t columns)
{
    std::string text = "ID\tName";
    for (uint32_t k = 0; k < columns; ++k) text.append("\tS").append(std::to_string(k));
    for (uint32_t g = 0; g < genes; ++g) {
        text.append("\ng").append(std::to_string(g)).append("\tn");
        for (uint32_t k = 0; k < columns; ++k)
            text.append(k == 3 ? "\tNA" : "\t").append(k == 3 ? "" : std::to_string((g * 7 + k) % 101));
    }
    return text + "\n";
}

void expect_numbered_gene(const GeneRecord& gene, uint32_t g)
{
    for (uint32_t k = 0; k < gene._ncols; ++k) {
        ASSERT_EQ(gene._mask[k], k == 3 ? 0 : 1) << "gene " << g << ", column " << k;
        if (k != 3) {
            ASSERT_EQ(gene._values[k], float((g * 7 + k) % 101)) << "gene " << g << ", column " << k;
        }
    }
}

// A loaded table's values and masks lie in one block that its records share:
// records freed one at a time, two tables' records taking turns, leave every
// record not yet freed whole, and free_table frees the rest.
TEST(Reader, RecordsAreFreedOneAtATime)
{
    const uint32_t large_genes = 1100, large_columns = 400;  // over 2 MiB of values and masks
    const uint32_t small_genes = 40, small_columns = 5;
    for (const uint32_t threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        ScratchDir dir;
        LoadTuning tuning;
        tuning.threads = threads;
        ReadReport report;
        GeneTable large = nullptr, small = nullptr;
        ASSERT_EQ(load_table(dir.write("large.txt", numbered_table(large_genes, large_columns)).c_str(), &large,
                             &report, tuning),
                  int32_t(large_genes));
        ASSERT_EQ(load_table(dir.write("small.txt", numbered_table(small_genes, small_columns)).c_str(), &small,
                             &report, tuning),
                  int32_t(small_genes));
        for (uint32_t left = large_genes; left > 1; --left) {
            free_gene(&large[left - 1]);
            large[left - 1] = GeneRecord{};
            const uint32_t small_left = gene_count(small);
            if (small_left > 3 && left % 3 == 0) {
                free_gene(&small[small_left - 1]);
                small[small_left - 1] = GeneRecord{};
            }
            if (left % 250 == 0) expect_numbered_gene(large[left / 2], left / 2);
        }
        expect_numbered_gene(large[0], 0);
        ASSERT_EQ(gene_count(small), 3u);
        for (uint32_t g = 0; g < 3; ++g) expect_numbered_gene(small[g], g);
        free_table(large);  // the large block goes here, the small one stays
        expect_numbered_gene(small[2], 2);
        free_table(small);
    }
}

struct FailureCase {
    const char* text;  // nullptr: the file does not exist
    int32_t result;
};

class ReaderFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReaderFailures, LeaveNoTable)
{
    ScratchDir dir;
    const std::string path =
        GetParam().text == nullptr ? dir.file("missing.txt") : dir.write("table.txt", GetParam().text);
    GeneTable table = new GeneRecord[1]();  // a stale block is released first
    EXPECT_EQ(read_table(path.c_str(), &table), GetParam().result);
    EXPECT_EQ(table, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderFailures,
                         ::testing::Values(FailureCase{nullptr, -98}, FailureCase{"", -98},
                                           FailureCase{"\n \t\n\r\n", -98},
                                           FailureCase{"ID\tName\tS1\tS2\n", -98},
                                           FailureCase{"g1\tA\t1\ng2\tB\t2\n", -97},
                                           FailureCase{"ID\tName\ng1\tA\t1\n", -97}));

TEST(Reader, HeaderWithTwoTabsHasOneColumn)
{
    Loaded loaded;
    load("ID\tName\tOnly\ng\tn\t4.25\t9\n", loaded);
    EXPECT_EQ(columns_of(loaded.table), (std::vector<std::string>{"Only"}));
    EXPECT_EQ(loaded.table[0]._values[0], 4.25f);
}

TEST(Trim, RemovesTabsLineEndsAndSpacesAtEitherEnd)
{
    char both[] = " \t\r\nkeep  this\t\r\n ";
    EXPECT_STREQ(trim(both), "keep  this");
    char right[] = " x \r";
    EXPECT_STREQ(trim_right(right), " x");
    char left[] = "\t x ";
    EXPECT_STREQ(trim_left(left), "x ");
    char blanks[] = " \t\r\n";
    EXPECT_STREQ(trim(blanks), "");
    char empty[] = "";
    EXPECT_STREQ(trim(empty), "");
}

}  // namespace
