// The 10x directory reader on good input: every layout of the same table
// loads to the same sparse table, entries in any order come out sorted per
// gene, and values read as the table reader reads them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tenx_fixture.h"

namespace {

TEST(TenxReader, EveryLayoutLoadsTheSameTable)
{
    const std::vector<Layout> layouts{
        {"plain, features.tsv with three columns"},
        {"all gzip", true, "features.tsv", 3, true, true},
        {"gzip matrix only", true},
        {"genes.tsv with two columns", false, "genes.tsv", 2},
        {"genes.tsv.gz", true, "genes.tsv", 2, true, true},
        {"features with the ID alone", false, "features.tsv", 1},
        {"one-column genes.tsv.gz", true, "genes.tsv", 1, true},
        {"CR LF line ends", false, "features.tsv", 3, false, false, true},
        {"CR LF, all gzip", true, "genes.tsv", 2, true, true, true},
    };
    for (const Layout& layout : layouts) {
        ScratchDir dir;
        write_directory(dir, layout, matrix_text(column_major_entries()));
        EXPECT_TRUE(is_10x_directory(dir.path().c_str())) << layout.what;
        const Loaded loaded = load(dir.path());
        ASSERT_TRUE(loaded.read) << layout.what << ": " << loaded.failure;
        EXPECT_EQ(loaded.failure, "") << layout.what;
        expect_same_table(loaded.table, expected_table(layout.feature_columns >= 2), layout.what);
        // A trailing slash names the same directory.
        expect_same_table(load(dir.path() + "//").table, expected_table(layout.feature_columns >= 2),
                          layout.what + ", trailing slashes");
    }
}

TEST(TenxReader, ReadsWhatMatrixMarketAllows)
{
    // Keywords in any case, integer values, spaces and tabs between fields,
    // blank lines, an empty Name field and blank lines at the end of the lists.
    ScratchDir dir;
    std::string matrix = "%%matrixmarket MATRIX Coordinate INTEGER General\n%comment\n\n  4\t5 3  \n";
    matrix += "1 2 7\n\n 3\t1\t+2 \n4 5 -1\n\n";
    dir.write("matrix.mtx", matrix);
    dir.write("features.tsv", "a\tA\nb\t\nc\tC\td\nd\tD\n\n \n");
    dir.write("barcodes.tsv", "c1\textra\nc2\nc3\nc4\nc5\n\n");
    const Loaded loaded = load(dir.path());
    ASSERT_TRUE(loaded.read) << loaded.failure;
    SparseTable want;
    want._ids = {"a", "b", "c", "d"};
    want._names = {"A", "b", "C", "D"};
    want._samples = {"c1", "c2", "c3", "c4", "c5"};
    want._starts = {0, 1, 1, 2, 3};
    want._columns = {1, 0, 4};
    want._values = {7.0f, 2.0f, -1.0f};
    expect_same_table(loaded.table, want, "lenient forms");
}

TEST(TenxReader, EntriesInAnyOrderComeOutSortedPerGene)
{
    std::vector<Entry> entries = column_major_entries();
    std::vector<std::pair<std::string, std::vector<Entry>>> orders;
    std::vector<Entry> row_major = entries;
    std::sort(row_major.begin(), row_major.end(),
              [](const Entry& a, const Entry& b) { return std::tie(a.row, a.column) < std::tie(b.row, b.column); });
    orders.emplace_back("row-major", row_major);
    orders.emplace_back("reversed", std::vector<Entry>(entries.rbegin(), entries.rend()));
    std::mt19937 random(17);
    for (int k = 0; k < 5; ++k) {
        std::shuffle(entries.begin(), entries.end(), random);
        orders.emplace_back("shuffled " + std::to_string(k), entries);
    }
    for (const auto& [what, order] : orders) {
        ScratchDir dir;
        write_directory(dir, Layout{}, matrix_text(order));
        const Loaded loaded = load(dir.path());
        ASSERT_TRUE(loaded.read) << what << ": " << loaded.failure;
        expect_same_table(loaded.table, expected_table(true), what);
    }
}

TEST(TenxReader, PrefersThePlainFileAndFeaturesOverGenes)
{
    ScratchDir dir;
    write_directory(dir, Layout{}, matrix_text(column_major_entries()));
    // Other contents in the forms that are passed over.
    dir.write("matrix.mtx.gz", gzip_member(matrix_text({{1, 1, "9"}})));
    dir.write("genes.tsv", "X1\tx1\nX2\tx2\nX3\tx3\nX4\tx4\n");
    dir.write("barcodes.tsv.gz", gzip_member("B1\nB2\nB3\nB4\nB5\n"));
    const Loaded loaded = load(dir.path());
    ASSERT_TRUE(loaded.read) << loaded.failure;
    expect_same_table(loaded.table, expected_table(true), "plain files first");
}

TEST(TenxReader, TellsDirectoriesFromOtherPaths)
{
    ScratchDir dir;
    EXPECT_FALSE(is_10x_directory(dir.path().c_str()));
    EXPECT_FALSE(is_10x_directory(dir.file("missing").c_str()));
    const std::string file = dir.write("table.txt", "ID\tName\tS1\n");
    EXPECT_FALSE(is_10x_directory(file.c_str()));
    ::mkdir(dir.file("matrix.mtx").c_str(), 0700);  // a folder by that name is not the matrix
    EXPECT_FALSE(is_10x_directory(dir.path().c_str()));
    dir.write("matrix.mtx.gz", "");
    EXPECT_TRUE(is_10x_directory(dir.path().c_str()));
    EXPECT_TRUE(is_10x_directory((dir.path() + "/").c_str()));
}

TEST(TenxReader, ValuesReadAsTheTableReaderReadsThem)
{
    const std::vector<std::string> texts{
        "0",        "1",          "007",        "16777216",        "16777217",         "123456789012345",
        "999999999999999", "1234567890123456", "9007199254740993", "00000000000000000001", "-3", "+4",
        "2.5",      "0.1",        "-0.0",       "1e-3",            "1E5",              ".5",
        "5.",       "3.4028235e38", "1e39",     "-1e39",           "1e-50",            "0.30000000000000004441"};
    std::string matrix = "%%MatrixMarket matrix coordinate real general\n1 " + std::to_string(texts.size()) + " " +
                         std::to_string(texts.size()) + "\n";
    for (size_t k = 0; k < texts.size(); ++k) matrix += "1 " + std::to_string(k + 1) + " " + texts[k] + "\n";
    ScratchDir dir;
    write_plain_directory(dir, 1, static_cast<uint32_t>(texts.size()), matrix);
    const Loaded loaded = load(dir.path());
    ASSERT_TRUE(loaded.read) << loaded.failure;
    ASSERT_EQ(loaded.table._values.size(), texts.size());
    for (size_t k = 0; k < texts.size(); ++k) {
        const float want = static_cast<float>(std::atof(texts[k].c_str()));
        EXPECT_EQ(bits_of({loaded.table._values[k]}), bits_of({want})) << texts[k];
    }
}

// Many entries per gene, more than the reader's 1 MiB block of text, in
// column-major, row-major and shuffled order, plain and compressed.
TEST(TenxReader, ALargeMatrixLoadsInAnyOrder)
{
    constexpr uint32_t kGenes = 40;
    constexpr uint32_t kCells = 6000;
    std::mt19937 random(5);
    std::vector<Entry> entries;  // column-major
    SparseTable want;
    std::vector<std::vector<std::pair<uint32_t, float>>> rows(kGenes);
    for (uint32_t c = 1; c <= kCells; ++c)
        for (uint32_t g = 1; g <= kGenes; ++g) {
            // Gene 7 is empty, gene 8 full, the others of differing density.
            if (g == 7 || (g != 8 && random() % 100 >= g * 2)) continue;
            const std::string value = std::to_string(random() % 50) + (g % 3 == 0 ? ".25" : "");
            entries.push_back({g, c, value});
            rows[g - 1].emplace_back(c - 1, static_cast<float>(std::atof(value.c_str())));
        }
    want._starts.push_back(0);
    for (const auto& row : rows) {
        for (const auto& [column, value] : row) {
            want._columns.push_back(column);
            want._values.push_back(value);
        }
        want._starts.push_back(want._columns.size());
    }
    std::vector<Entry> row_major = entries;
    std::stable_sort(row_major.begin(), row_major.end(), [](const Entry& a, const Entry& b) { return a.row < b.row; });
    std::vector<Entry> shuffled = entries;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (const auto& [what, order] : {std::pair{"column-major", entries}, {"row-major", row_major}, {"shuffled", shuffled}}) {
        std::string matrix = "%%MatrixMarket matrix coordinate real general\n" + std::to_string(kGenes) + " " +
                             std::to_string(kCells) + " " + std::to_string(order.size()) + "\n";
        for (const Entry& e : order)
            matrix += std::to_string(e.row) + " " + std::to_string(e.column) + " " + e.value + "\n";
        ASSERT_GT(matrix.size(), size_t{1} << 20);
        for (bool gz : {false, true}) {
            ScratchDir dir;
            write_plain_directory(dir, kGenes, kCells, matrix, gz);
            const Loaded loaded = load(dir.path());
            ASSERT_TRUE(loaded.read) << what << ": " << loaded.failure;
            EXPECT_EQ(loaded.table._starts, want._starts) << what;
            EXPECT_EQ(loaded.table._columns, want._columns) << what;
            EXPECT_EQ(bits_of(loaded.table._values), bits_of(want._values)) << what;
        }
    }
}

TEST(TenxReader, AMatrixWithoutEntriesIsAllZero)
{
    ScratchDir dir;
    write_directory(dir, Layout{}, matrix_text({}));
    const Loaded loaded = load(dir.path());
    ASSERT_TRUE(loaded.read) << loaded.failure;
    EXPECT_EQ(loaded.table._starts, std::vector<uint64_t>(5, 0));
    EXPECT_TRUE(loaded.table._columns.empty());
    EXPECT_EQ(sparse_gene_count(loaded.table), 4u);
    EXPECT_EQ(sparse_sample_count(loaded.table), 5u);
}

}  // namespace
