// The 10x directory reader on malformed input: nothing is loaded and the
// reason is one line that names the file, the line and what is wrong.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "table/tenx/mtx_matrix.h"
#include "tenx_fixture.h"

namespace {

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
        LoadFailure failure;
        const MtxShape shape{4, 5, "f", "b"};
        // Past the file system's clock tick, so that a rewrite gets a new time.
        const auto later = [&] {
            ::usleep(20000);
            change(path);
        };
        EXPECT_FALSE(read_mtx_entries(path, shape, &table, &failure, later)) << what;
        EXPECT_EQ(failure.status, LoadStatus::kChanged) << what;
        EXPECT_EQ(failure.message, path + " changed while it was read; nothing was loaded") << what;
    }
    // Unchanged, the same call loads.
    ScratchDir dir;
    const std::string path = dir.write("matrix.mtx", text);
    SparseTable table;
    LoadFailure failure;
    EXPECT_TRUE(read_mtx_entries(path, MtxShape{4, 5, "f", "b"}, &table, &failure, [] {})) << failure.message;
    EXPECT_EQ(table._starts, expected_table(true)._starts);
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

}  // namespace
