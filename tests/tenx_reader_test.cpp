// The 10x directory reader: every layout of the same table loads to the same
// sparse table, entries in any order come out sorted per gene, and every
// malformed directory loads nothing and says why in one line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "p_libsparse.h"
#include "table/tenx/mtx_matrix.h"
#include "table_snapshot.h"
#include "test_support.h"

namespace {

struct Entry {
    uint32_t row;  // 1-based, as written
    uint32_t column;
    std::string value;
};

// 4 genes x 5 cells; gene 2 has no entry, gene 4 one in every cell.
const std::vector<std::string> kIds{"ENSG01", "ENSG02", "ENSG03", "ENSG04"};
const std::vector<std::string> kNames{"Alpha", "Beta gene", "Gamma", "Delta"};
const std::vector<std::string> kBarcodes{"AAAC-1", "AAAG-1", "AACT-1", "ACGT-1", "TTTT-1"};

// In column-major order, as 10x writes them.
std::vector<Entry> column_major_entries()
{
    return {{1, 1, "3"},     {4, 1, "1"},   {3, 2, "2.5"}, {4, 2, "17"},    {1, 3, "1e-3"},
            {4, 3, "-0"},    {4, 4, "255"}, {3, 5, "0.1"}, {4, 5, "1e39"}};
}

std::string matrix_text(const std::vector<Entry>& entries, const std::string& header, size_t listed)
{
    std::string text = header + "\n% made by the tests\n%\n";
    text += "4 5 " + std::to_string(listed) + "\n";
    for (const Entry& e : entries) text += std::to_string(e.row) + " " + std::to_string(e.column) + " " + e.value + "\n";
    return text;
}

std::string matrix_text(const std::vector<Entry>& entries)
{
    return matrix_text(entries, "%%MatrixMarket matrix coordinate real general", entries.size());
}

std::string features_text(int columns)
{
    std::string text;
    for (size_t g = 0; g < kIds.size(); ++g) {
        text += kIds[g];
        if (columns >= 2) text += "\t" + kNames[g];
        if (columns >= 3) text += "\tGene Expression";
        text += "\n";
    }
    return text;
}

std::string barcodes_text()
{
    std::string text;
    for (const std::string& b : kBarcodes) text += b + "\n";
    return text;
}

std::string with_crlf(const std::string& text)
{
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// The table the fixture describes, in the reader's form.
SparseTable expected_table(bool two_column_names)
{
    SparseTable t;
    t._ids = kIds;
    t._names = two_column_names ? kNames : kIds;
    t._samples = kBarcodes;
    t._starts = {0, 2, 2, 4, 9};
    t._columns = {0, 2, 1, 4, 0, 1, 2, 3, 4};
    for (const char* text : {"3", "1e-3", "2.5", "0.1", "1", "17", "-0", "255", "1e39"})
        t._values.push_back(static_cast<float>(std::atof(text)));
    return t;
}

std::vector<uint32_t> bits_of(const std::vector<float>& values)
{
    std::vector<uint32_t> bits(values.size());
    if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size() * sizeof(float));
    return bits;
}

void expect_same_table(const SparseTable& got, const SparseTable& want, const std::string& what)
{
    EXPECT_EQ(got._ids, want._ids) << what;
    EXPECT_EQ(got._names, want._names) << what;
    EXPECT_EQ(got._samples, want._samples) << what;
    EXPECT_EQ(got._starts, want._starts) << what;
    EXPECT_EQ(got._columns, want._columns) << what;
    EXPECT_EQ(bits_of(got._values), bits_of(want._values)) << what;
}

bool is_empty(const SparseTable& t)
{
    return t._ids.empty() && t._names.empty() && t._samples.empty() && t._starts.empty() && t._columns.empty() &&
           t._values.empty();
}

struct Layout {
    std::string what;
    bool matrix_gz = false;
    std::string features = "features.tsv";
    int feature_columns = 3;
    bool features_gz = false;
    bool barcodes_gz = false;
    bool crlf = false;
};

void write_as(const ScratchDir& dir, const std::string& name, const std::string& text, bool gz)
{
    if (gz)
        dir.write(name + ".gz", gzip_member(text));
    else
        dir.write(name, text);
}

void write_directory(const ScratchDir& dir, const Layout& layout, const std::string& matrix)
{
    const auto form = [&](const std::string& text) { return layout.crlf ? with_crlf(text) : text; };
    write_as(dir, "matrix.mtx", form(matrix), layout.matrix_gz);
    write_as(dir, layout.features, form(features_text(layout.feature_columns)), layout.features_gz);
    write_as(dir, "barcodes.tsv", form(barcodes_text()), layout.barcodes_gz);
}

struct Loaded {
    bool read;
    SparseTable table;
    std::string failure;
};

Loaded load(const std::string& path)
{
    Loaded loaded;
    loaded.table._ids = {"left over"};
    loaded.read = read_10x_directory(path.c_str(), &loaded.table, &loaded.failure);
    return loaded;
}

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

struct Malformed {
    std::string what;
    std::string matrix;   // the matrix.mtx text ("" for none)
    std::string features = features_text(3);
    std::string barcodes = barcodes_text();
    std::string reason;   // the failure, with DIR for the directory
    bool matrix_gz = false;
};

std::string with_entries(const std::string& lines, const std::string& size = "4 5 3",
                         const std::string& header = "%%MatrixMarket matrix coordinate integer general")
{
    return header + "\n% comment\n" + size + "\n" + lines;
}

std::vector<Malformed> malformed_cases()
{
    const std::string good = with_entries("1 1 3\n2 2 4\n3 3 5\n");
    const std::string packed = gzip_member(good);
    std::string corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0x55;
    std::vector<Malformed> cases{
        {"no matrix", "", features_text(3), barcodes_text(), "DIR holds no matrix.mtx or matrix.mtx.gz"},
        {"no features", good, "", barcodes_text(),
         "DIR holds no features.tsv, features.tsv.gz, genes.tsv or genes.tsv.gz"},
        {"no barcodes", good, features_text(3), "", "DIR holds no barcodes.tsv or barcodes.tsv.gz"},
        {"empty features", good, "\n\n", barcodes_text(), "DIR/features.tsv is empty"},
        {"empty barcodes", good, features_text(3), " \n", "DIR/barcodes.tsv is empty"},
        {"blank line inside the features", good, "a\n\nb\nc\nd\n", barcodes_text(), "DIR/features.tsv line 2 is blank"},
        {"empty matrix", "\n", features_text(3), barcodes_text(),
         "DIR/matrix.mtx: the first line is not a Matrix Market header (%%MatrixMarket matrix coordinate "
         "integer|real general)"},
        {"no header", "4 5 1\n1 1 1\n", features_text(3), barcodes_text(),
         "DIR/matrix.mtx: the first line is not a Matrix Market header (%%MatrixMarket matrix coordinate "
         "integer|real general)"},
        {"array format", with_entries("1\n", "4 5", "%%MatrixMarket matrix array real general"), features_text(3),
         barcodes_text(), "DIR/matrix.mtx: the matrix is in array format; only the coordinate format is read"},
        {"pattern", with_entries("1 1\n", "4 5 1", "%%MatrixMarket matrix coordinate pattern general"),
         features_text(3), barcodes_text(),
         "DIR/matrix.mtx: the matrix holds pattern values; only integer and real values are read"},
        {"complex", with_entries("1 1 1 0\n", "4 5 1", "%%MatrixMarket matrix coordinate complex general"),
         features_text(3), barcodes_text(),
         "DIR/matrix.mtx: the matrix holds complex values; only integer and real values are read"},
        {"symmetric", with_entries("1 1 1\n", "4 5 1", "%%MatrixMarket matrix coordinate real symmetric"),
         features_text(3), barcodes_text(), "DIR/matrix.mtx: the matrix is symmetric; only general matrices are read"},
        {"short header", "%%MatrixMarket matrix coordinate real\n4 5 0\n", features_text(3), barcodes_text(),
         "DIR/matrix.mtx: the header is not \"%%MatrixMarket matrix coordinate integer|real general\""},
        {"no size line", "%%MatrixMarket matrix coordinate real general\n% only comments\n\n", features_text(3),
         barcodes_text(), "DIR/matrix.mtx has no size line (rows columns entries)"},
        {"size line of two numbers", with_entries("", "4 5"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 3: the size line is not three whole numbers (rows columns entries)"},
        {"size line with a word", with_entries("", "4 x 5"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 3: the size line is not three whole numbers (rows columns entries)"},
        {"rows against features", with_entries("1 1 1\n", "5 5 1"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx has 5 rows but DIR/features.tsv lists 4 genes"},
        {"columns against barcodes", with_entries("1 1 1\n", "4 6 1"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx has 6 columns but DIR/barcodes.tsv lists 5 barcodes"},
        {"row beyond the genes", with_entries("1 1 3\n5 2 4\n3 3 5\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 5: row 5 is outside 1 to 4"},
        {"row 0", with_entries("0 1 3\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4: row 0 is outside 1 to 4"},
        {"column beyond the barcodes", with_entries("1 1 3\n2 6 4\n3 3 5\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 5: column 6 is outside 1 to 5"},
        {"column 0", with_entries("1 0 3\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4: column 0 is outside 1 to 5"},
        {"duplicate in a row", with_entries("1 1 3\n1 1 4\n3 3 5\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 5: row 1, column 1 is listed twice (first at line 4)"},
        {"duplicate apart", with_entries("2 4 3\n2 1 4\n3 3 5\n2 4 6\n", "4 5 4"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 7: row 2, column 4 is listed twice (first at line 4)"},
        {"more entry lines", with_entries("1 1 3\n2 2 4\n3 3 5\n4 4 6\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 7: more entry lines than the 3 of the size line"},
        {"fewer entry lines", with_entries("1 1 3\n2 2 4\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx ends after 2 entry lines; its size line says 3"},
        {"cut inside the last line", with_entries("1 1 3\n2 2 4\n3 3"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 6 is not an entry line (row column value)"},
        {"a word for a value", with_entries("1 1 3\n2 2 many\n3 3 5\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 5: the value 'many' is not a number"},
        {"nan", with_entries("1 1 nan\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4: the value 'nan' is not a number"},
        {"inf", with_entries("1 1 -inf\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4: the value '-inf' is not a number"},
        {"NA", with_entries("1 1 NA\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4: the value 'NA' is not a number"},
        {"a number cut short", with_entries("1 1 1.5x\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4: the value '1.5x' is not a number"},
        {"hexadecimal", with_entries("1 1 0x10\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4: the value '0x10' is not a number"},
        {"a control byte", with_entries("1 1 1\x01" + std::string(50, '5') + "\n"), features_text(3),
         barcodes_text(), "DIR/matrix.mtx line 4: the value '1\\x01" + std::string(35, '5') + "...' is not a number"},
        {"a NUL byte", with_entries(std::string("1 1 2\0", 6) + "\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4: the value '2\\x00' is not a number"},
        {"two fields", with_entries("1 1\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4 is not an entry line (row column value)"},
        {"four fields", with_entries("1 1 2 3\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4 is not an entry line (row column value)"},
        {"a signed index", with_entries("-1 1 2\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 4 is not an entry line (row column value)"},
        {"a comment among the entries", with_entries("1 1 2\n% late\n"), features_text(3), barcodes_text(),
         "DIR/matrix.mtx line 5 is not an entry line (row column value)"},
        {"gzip cut short", packed.substr(0, packed.size() - 9), features_text(3), barcodes_text(),
         "DIR/matrix.mtx.gz: compressed data are truncated or corrupt; nothing was loaded", true},
        {"gzip corrupt", corrupt, features_text(3), barcodes_text(),
         "DIR/matrix.mtx.gz: compressed data are truncated or corrupt; nothing was loaded", true},
        {"gzip cut inside the header", packed.substr(0, 12), features_text(3), barcodes_text(),
         "DIR/matrix.mtx.gz: compressed data are truncated or corrupt; nothing was loaded", true},
    };
    return cases;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(TenxReader, MalformedDirectoriesLoadNothingAndSayWhy)
{
    for (const Malformed& bad : malformed_cases()) {
        ScratchDir dir;
        if (!bad.matrix.empty()) dir.write(bad.matrix_gz ? "matrix.mtx.gz" : "matrix.mtx", bad.matrix);
        if (!bad.features.empty()) dir.write("features.tsv", bad.features);
        if (!bad.barcodes.empty()) dir.write("barcodes.tsv", bad.barcodes);
        const Loaded loaded = load(dir.path());
        EXPECT_FALSE(loaded.read) << bad.what;
        EXPECT_EQ(loaded.failure, replace_all(bad.reason, "DIR", dir.path())) << bad.what;
        EXPECT_TRUE(is_empty(loaded.table)) << bad.what;
    }
}

TEST(TenxReader, CompressedListsCutShortLoadNothing)
{
    for (const char* name : {"features.tsv.gz", "barcodes.tsv.gz"}) {
        ScratchDir dir;
        write_directory(dir, Layout{}, matrix_text(column_major_entries()));
        const std::string text = std::string(name) == "features.tsv.gz" ? features_text(3) : barcodes_text();
        ::unlink(dir.file(std::string(name, std::strlen(name) - 3)).c_str());
        const std::string packed = gzip_member(text);
        dir.write(name, packed.substr(0, packed.size() - 4));
        const Loaded loaded = load(dir.path());
        EXPECT_FALSE(loaded.read) << name;
        EXPECT_EQ(loaded.failure, dir.file(name) + ": compressed data are truncated or corrupt; nothing was loaded");
        EXPECT_TRUE(is_empty(loaded.table)) << name;
    }
}

TEST(TenxReader, AFileChangedBetweenThePassesLoadsNothing)
{
    const std::string text = matrix_text(column_major_entries());
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> changes{
        {"the same text written again later",
         [&](const std::string& path) {
             write_file(path, text);
             const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 5, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), later, 0);
         }},
        {"a file put in its place",
         [&](const std::string& path) {
             write_file(path + ".new", text);
             ::rename((path + ".new").c_str(), path.c_str());
         }},
        {"the file removed", [](const std::string& path) { ::unlink(path.c_str()); }},
        {"another header", [&](const std::string& path) { write_file(path, replace_all(text, "real", "pattern")); }},
        {"an entry line more", [&](const std::string& path) { write_file(path, text + "2 2 1\n"); }},
        {"another entry", [&](const std::string& path) { write_file(path, replace_all(text, "\n4 4 255\n", "\n4 3 255\n")); }},
    };
    for (const auto& [what, change] : changes) {
        ScratchDir dir;
        const std::string path = dir.write("matrix.mtx", text);
        SparseTable table;
        std::string failure;
        const MtxShape shape{4, 5, "f", "b"};
        // Past the file system's clock tick, so that a rewrite gets a new time.
        const auto later = [&] {
            ::usleep(20000);
            change(path);
        };
        EXPECT_FALSE(read_mtx_entries(path, shape, &table, &failure, later)) << what;
        EXPECT_EQ(failure, path + " changed while it was read; nothing was loaded") << what;
    }
    // Unchanged, the same call loads.
    ScratchDir dir;
    const std::string path = dir.write("matrix.mtx", text);
    SparseTable table;
    std::string failure;
    EXPECT_TRUE(read_mtx_entries(path, MtxShape{4, 5, "f", "b"}, &table, &failure, [] {})) << failure;
    EXPECT_EQ(table._starts, expected_table(true)._starts);
}

// A directory of `genes` genes g1... and `cells` barcodes c1... with the given
// matrix text.
void write_plain_directory(const ScratchDir& dir, uint32_t genes, uint32_t cells, const std::string& matrix,
                           bool gz = false)
{
    std::string features, barcodes;
    for (uint32_t g = 1; g <= genes; ++g) features.append("g").append(std::to_string(g)).append("\tG").append(std::to_string(g)).append("\n");
    for (uint32_t c = 1; c <= cells; ++c) barcodes.append("c").append(std::to_string(c)).append("\n");
    dir.write("features.tsv", features);
    dir.write("barcodes.tsv", barcodes);
    write_as(dir, "matrix.mtx", matrix, gz);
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

// Duplicates found while the entries are placed, in groups, and after sorting.
TEST(TenxReader, FindsDuplicatesWhereverTheyStand)
{
    const auto lines_of = [](const std::vector<std::pair<uint32_t, uint32_t>>& cells) {
        std::string text = "%%MatrixMarket matrix coordinate integer general\n3 40 " + std::to_string(cells.size()) + "\n";
        for (const auto& [row, column] : cells) text += std::to_string(row) + " " + std::to_string(column) + " 1\n";
        return text;
    };
    std::vector<std::pair<uint32_t, uint32_t>> run;
    for (uint32_t c = 1; c <= 32; ++c) run.emplace_back(2, c);
    struct Case {
        std::string what;
        std::vector<std::pair<uint32_t, uint32_t>> cells;
        std::string reason;
    };
    std::vector<Case> cases;
    for (uint32_t length : {15u, 16u, 17u, 32u}) {
        std::vector<std::pair<uint32_t, uint32_t>> cells(run.begin(), run.begin() + length);
        cells.emplace_back(2, length);
        cases.push_back({"after " + std::to_string(length) + " in order", cells,
                         "line " + std::to_string(length + 3) + ": row 2, column " + std::to_string(length) +
                             " is listed twice (first at line " + std::to_string(length + 2) + ")"});
    }
    std::vector<std::pair<uint32_t, uint32_t>> apart(run.rbegin(), run.rend());
    apart.emplace_back(3, 1);
    apart.emplace_back(2, 20);
    cases.push_back({"apart, in descending order", apart, "line 36: row 2, column 20 is listed twice (first at line 15)"});
    for (const Case& c : cases) {
        ScratchDir dir;
        write_plain_directory(dir, 3, 40, lines_of(c.cells));
        const Loaded loaded = load(dir.path());
        EXPECT_FALSE(loaded.read) << c.what;
        EXPECT_EQ(loaded.failure, dir.file("matrix.mtx") + " " + c.reason) << c.what;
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
