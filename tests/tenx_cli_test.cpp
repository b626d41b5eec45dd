// The tool on a 10x directory: the same results as the same counts written as
// a tab-separated table, result names beside the directory, and malformed
// directories that load nothing, say why and leave no result files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "single_cell_files.h"
#include "single_cell_table.h"
#include "tenx_fixture.h"
#include "test_support.h"

namespace {

TEST(TenxTool, ADirectoryScoresAsItsTable)
{
    ScratchDir dir;
    const SingleCellTable table(SingleCellSettings{240, 300, 7, 0.9});
    std::string failure;
    ASSERT_TRUE(write_single_cell_tsv(table, dir.file("counts.txt"), &failure)) << failure;
    ASSERT_TRUE(write_single_cell_10x(table, dir.file("pbmc"), 1, &failure)) << failure;
    for (const char* threshold : {"0.95", "0.3", "0"}) {
        for (const char* threads : {"1", "3"}) {
            const RunResult from_table = run_tolbrane({"-i", "counts.txt", "-s", threshold, "-t", threads}, dir.path());
            // A trailing slash, as shells complete a directory, is dropped from
            // the result names.
            const RunResult from_directory = run_tolbrane({"-i", "pbmc/", "-s", threshold, "-t", threads}, dir.path());
            ASSERT_EQ(from_table.status, 0);
            ASSERT_EQ(from_directory.status, 0);
            EXPECT_EQ(from_directory.out, run_echo(threads, "pbmc/", "pbmc.mi", "pbmc.flt", "1", threshold));
            const std::string pairs = read_file(dir.file("pbmc.mi"));
            EXPECT_EQ(pairs, read_file(dir.file("counts.txt.mi"))) << threshold;
            EXPECT_EQ(read_file(dir.file("pbmc.flt")), read_file(dir.file("counts.txt.flt"))) << threshold;
            if (std::string(threshold) == "0") {
                EXPECT_GT(std::count(pairs.begin(), pairs.end(), '\n'), 100);
            }
        }
    }
}

TEST(TenxTool, TheFilteredTableHoldsEveryValueOfALinkedGene)
{
    // Genes 1 and 3 of the fixture share their bins in every cell: a link.
    ScratchDir dir;
    const std::string matrix = "%%MatrixMarket matrix coordinate real general\n4 5 6\n"
                               "1 1 3.5\n3 1 3.25\n1 3 2\n3 3 2.5\n2 4 7\n4 5 1e-3\n";
    dir.write("features.tsv", features_text(2));
    dir.write("barcodes.tsv", barcodes_text());
    dir.write("matrix.mtx", matrix);
    const RunResult run = run_tolbrane({"-i", dir.path(), "-o", "pairs", "-f", "filtered"}, dir.path());
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("pairs")), "\"ID1\"         \t\"ID2\"         \tCorrelation(*100)\n"
                                            "ENSG01        \tENSG03        \t100\n");
    EXPECT_EQ(read_file(dir.file("filtered")),
              "\"ID\"\t\"Name\"\t\"AAAC-1\"\t\"AAAG-1\"\t\"AACT-1\"\t\"ACGT-1\"\t\"TTTT-1\"\n"
              "ENSG01\tAlpha\t3.5\t0\t2\t0\t0\n"
              "ENSG03\tGamma\t3.25\t0\t2.5\t0\t0\n");
}

struct Malformed {
    std::string what;
    std::string matrix;    // matrix.mtx, or matrix.mtx.gz when gz
    std::string features;  // features.tsv ("" for none)
    std::string reason;    // the note, with DIR for the directory
    bool gz = false;
};

TEST(TenxTool, AMalformedDirectoryLoadsNothing)
{
    const std::string header = "%%MatrixMarket matrix coordinate integer general\n";
    const std::string good = header + "4 5 3\n1 1 3\n2 2 4\n3 3 5\n";
    const std::string packed = gzip_member(good);
    const std::vector<Malformed> cases{
        {"no matrix", "", features_text(2), "DIR holds no matrix.mtx or matrix.mtx.gz"},
        {"no features", good, "", "DIR holds no features.tsv, features.tsv.gz, genes.tsv or genes.tsv.gz"},
        {"not coordinate general", "%%MatrixMarket matrix coordinate real symmetric\n4 5 1\n1 1 1\n",
         features_text(2), "DIR/matrix.mtx: the matrix is symmetric; only general matrices are read"},
        {"rows against the features", header + "5 5 1\n1 1 1\n", features_text(2),
         "DIR/matrix.mtx has 5 rows but DIR/features.tsv lists 4 genes"},
        {"an index out of range", header + "4 5 1\n1 6 2\n", features_text(2),
         "DIR/matrix.mtx line 3: column 6 is outside 1 to 5"},
        {"a duplicate entry", header + "4 5 2\n2 3 1\n2 3 4\n", features_text(2),
         "DIR/matrix.mtx line 4: row 2, column 3 is listed twice (first at line 3)"},
        {"a value that is not a number", header + "4 5 1\n1 1 many\n", features_text(2),
         "DIR/matrix.mtx line 3: the value 'many' is not a number"},
        {"an index beyond 64 bits", header + "4 5 1\n1 184467440737095516160 2\n", features_text(2),
         "DIR/matrix.mtx line 3: column 184467440737095516160 is outside 1 to 5"},
        {"a truncated gzip stream", packed.substr(0, packed.size() - 9), features_text(2),
         "DIR/matrix.mtx.gz: compressed data are truncated or corrupt; nothing was loaded", true},
    };
    for (const Malformed& bad : cases) {
        ScratchDir dir;
        const std::string folder = dir.file("sample");
        std::filesystem::create_directory(folder);
        if (!bad.matrix.empty()) write_file(folder + (bad.gz ? "/matrix.mtx.gz" : "/matrix.mtx"), bad.matrix);
        if (!bad.features.empty()) write_file(folder + "/features.tsv", bad.features);
        write_file(folder + "/barcodes.tsv", barcodes_text());
        // Without a matrix the directory is no 10x one: it is read as a table.
        const std::string note = bad.matrix.empty() ? "tolbrane: sample is a directory without matrix.mtx or "
                                                      "matrix.mtx.gz: not a table, nor a 10x directory\n"
                                                    : "tolbrane: " + replace_all(bad.reason, "DIR", "sample") + "\n";
        const RunResult run = run_tolbrane({"-i", "sample"}, ToolLaunch(dir.path()));
        EXPECT_EQ(run.out, run_echo("2", "sample", "sample.mi", "sample.flt", "1", "0.95") +
                               "ERROR: problems with data loading! Check consistency of sample\n")
            << bad.what;
        EXPECT_EQ(run.err, note) << bad.what;
        EXPECT_EQ(run.status, 255) << bad.what;
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"sample"}) << bad.what;
    }
}

// A matrix that is not a regular file cannot be read twice, and one that is
// a directory is no matrix: each says so.
TEST(TenxTool, AMatrixThatIsNoFileIsNamed)
{
    const std::vector<std::pair<std::string, std::string>> kinds{
        {"fifo", "sample/matrix.mtx is a FIFO, not a regular file: the matrix is read twice, so it must be a file"},
        {"directory", "sample/matrix.mtx is a directory"}};
    for (const auto& [kind, reason] : kinds) {
        ScratchDir dir;
        ASSERT_TRUE(std::filesystem::create_directory(dir.file("sample")));
        dir.write("sample/features.tsv", features_text(2));
        dir.write("sample/barcodes.tsv", barcodes_text());
        const std::string matrix = dir.file("sample/matrix.mtx");
        ASSERT_EQ(kind == "fifo" ? ::mkfifo(matrix.c_str(), 0600) : ::mkdir(matrix.c_str(), 0700), 0);
        const RunResult run = run_tolbrane({"-i", "sample"}, ToolLaunch(dir.path()));
        EXPECT_EQ(run.out, run_echo("2", "sample", "sample.mi", "sample.flt", "1", "0.95") +
                               "ERROR: problems with data loading! Check consistency of sample\n")
            << kind;
        EXPECT_EQ(run.err, "tolbrane: " + reason + "\n") << kind;
        EXPECT_EQ(run.status, 255) << kind;
    }
}

// What a good load should tell a person: names cut at a NUL byte, empty and
// repeated IDs, values beyond the float range. The run goes on.
TEST(TenxTool, OddNamesAndValuesAreNoted)
{
    ScratchDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("sample")));
    using namespace std::string_literals;
    dir.write("sample/features.tsv", "ENSG01\tAlpha\n\tBeta\nENS\0G03\tGamma\nENSG01\tDelta\n"s);
    dir.write("sample/barcodes.tsv", barcodes_text());
    dir.write("sample/matrix.mtx",
              "%%MatrixMarket matrix coordinate real general\n4 5 4\n1 1 3\n2 2 1e39\n3 1 3\n4 4 1e-60\n");
    const RunResult run = run_tolbrane({"-i", "sample", "-s", "0.5"}, ToolLaunch(dir.path()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "tolbrane: sample/features.tsv: 1 line holds a NUL byte, which cuts its text there; line 3\n"
                       "tolbrane: sample/features.tsv: 1 line has an empty first field; line 2\n"
                       "tolbrane: sample/features.tsv: 1 line repeats the first field of an earlier line; line 4, "
                       "'ENSG01' (as line 1)\n"
                       "tolbrane: sample/matrix.mtx: 2 values lie beyond the float range; the first, line 4, '1e39' "
                       "read as inf\n");
    // The cut ID is the one written.
    EXPECT_EQ(read_file(dir.file("sample.mi")), "\"ID1\"         \t\"ID2\"         \tCorrelation(*100)\n"
                                                "ENSG01        \tENS           \t100\n");
}

// "-i ." inside a 10x directory writes its results beside the directory, as
// any other name of it does.
TEST(TenxTool, ResultsOfTheCurrentDirectoryGoBesideIt)
{
    ScratchDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("sample")));
    dir.write("sample/features.tsv", features_text(2));
    dir.write("sample/barcodes.tsv", barcodes_text());
    dir.write("sample/matrix.mtx", matrix_text(column_major_entries()));
    const std::string beside = std::filesystem::canonical(dir.path()).string() + "/sample";
    const RunResult run = run_tolbrane({"-i", "."}, ToolLaunch(dir.file("sample")));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, run_echo("2", ".", beside + ".mi", beside + ".flt", "1", "0.95"));
    EXPECT_EQ(names_in(dir.file("sample")), (std::vector<std::string>{"barcodes.tsv", "features.tsv", "matrix.mtx"}));
    EXPECT_TRUE(file_exists(beside + ".mi"));
    EXPECT_TRUE(file_exists(beside + ".flt"));
}

}  // namespace
