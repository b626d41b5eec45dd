// The benchmarks' single-cell generator: the tab-separated table and the 10x
// directory of one seed hold the same counts, and the counts look like
// single-cell data (mostly zeros, all-zero and single-count genes, counts
// spanning many bins).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "p_libdata.h"
#include "p_libsparse.h"
#include "single_cell_files.h"
#include "single_cell_table.h"
#include "table_snapshot.h"
#include "test_support.h"

namespace {

// A gene's values with the zeros the sparse table leaves out.
std::vector<float> dense_gene(const SparseTable& t, uint32_t g)
{
    std::vector<float> values(sparse_sample_count(t), 0.0f);
    for (uint64_t k = t._starts[g]; k < t._starts[g + 1]; ++k) values[t._columns[k]] = t._values[k];
    return values;
}

TEST(SingleCellTable, TheTableAndThe10xDirectoryHoldTheSameCounts)
{
    const SingleCellTable table(SingleCellSettings{600, 350, 5});
    ScratchDir dir;
    std::string failure;
    const std::string tsv = dir.file("cells.txt");
    ASSERT_TRUE(write_single_cell_tsv(table, tsv, &failure)) << failure;
    GeneTable dense = nullptr;
    ASSERT_EQ(read_table(tsv.c_str(), &dense), 600);
    for (int level : {0, 6}) {
        const std::string tenx = dir.file(level == 0 ? "plain" : "packed");
        ASSERT_TRUE(write_single_cell_10x(table, tenx, level, &failure)) << failure;
        SparseTable sparse;
        ASSERT_TRUE(read_10x_directory(tenx.c_str(), &sparse, &failure)) << failure;
        ASSERT_EQ(sparse_gene_count(sparse), 600u);
        ASSERT_EQ(sparse_sample_count(sparse), 350u);
        for (uint32_t c = 0; c < 350; ++c) ASSERT_EQ(sparse._samples[c], dense[0]._colnames[c]) << c;
        for (uint32_t g = 0; g < 600; ++g) {
            EXPECT_EQ(sparse._ids[g], dense[g]._id);
            EXPECT_EQ(sparse._names[g], dense[g]._name);
            EXPECT_EQ(dense_gene(sparse, g), std::vector<float>(dense[g]._values, dense[g]._values + 350))
                << "gene " << g << ", gzip level " << level;
        }
    }
    free_table(dense);
}

TEST(SingleCellTable, LogNormalisedValuesAreTheCountsOverTheSizeFactors)
{
    SingleCellSettings settings{200, 150, 3};
    const SingleCellTable counts(settings);
    settings.log = true;
    const SingleCellTable logged(settings);
    ScratchDir dir;
    std::string failure;
    ASSERT_TRUE(write_single_cell_10x(logged, dir.file("log"), 0, &failure)) << failure;
    EXPECT_EQ(read_file(dir.file("log") + "/matrix.mtx").rfind("%%MatrixMarket matrix coordinate real general\n", 0), 0u);
    SparseTable sparse;
    ASSERT_TRUE(read_10x_directory(dir.file("log").c_str(), &sparse, &failure)) << failure;
    uint64_t nonzero = 0;
    for (uint32_t g = 0; g < 200; ++g) {
        const std::vector<float> values = dense_gene(sparse, g);
        for (uint32_t c = 0; c < 150; ++c) {
            const uint32_t count = counts.count(g, c);
            nonzero += count != 0;
            const double expected = count == 0 ? 0.0 : std::log2(count / logged.size_factor(c) + 1.0);
            // Four significant digits.
            EXPECT_NEAR(values[c], expected, 5e-4 * std::max(1.0, expected)) << g << ", " << c;
        }
    }
    EXPECT_EQ(sparse._values.size(), nonzero);
}

TEST(SingleCellTable, CountsLookLikeSingleCellData)
{
    for (double zeros : {0.90, 0.93, 0.97}) {
        const SingleCellTable table(SingleCellSettings{2000, 400, 11, zeros});
        uint64_t zero = 0;
        uint32_t all_zero = 0, single = 0, many_bins = 0;
        for (uint32_t g = 0; g < table.genes(); ++g) {
            uint32_t nonzero = 0;
            std::vector<bool> bins(17);
            for (uint32_t c = 0; c < table.cells(); ++c) {
                const uint32_t count = table.count(g, c);
                ASSERT_EQ(table.nonzero(g, c), count != 0);
                zero += count == 0;
                nonzero += count != 0;
                bins[std::min(count, 16u)] = true;
            }
            all_zero += nonzero == 0;
            single += nonzero == 1;
            many_bins += std::count(bins.begin(), bins.end(), true) >= 5;
        }
        const double share = double(zero) / (double(table.genes()) * table.cells());
        EXPECT_NEAR(share, zeros, 0.015) << zeros;
        EXPECT_GE(all_zero, 3u) << zeros;
        EXPECT_GE(single, 3u) << zeros;
        EXPECT_GE(many_bins, 100u) << zeros;
    }
}

TEST(SingleCellTable, TheMatrixIsWrittenCellByCellAndTheSameEveryTime)
{
    const SingleCellSettings settings{300, 200, 3};
    ScratchDir dir;
    std::string failure;
    ASSERT_TRUE(write_single_cell_10x(SingleCellTable(settings), dir.file("a"), 0, &failure)) << failure;
    ASSERT_TRUE(write_single_cell_10x(SingleCellTable(settings), dir.file("b"), 0, &failure)) << failure;
    const std::string matrix = read_file(dir.file("a/matrix.mtx"));
    EXPECT_EQ(matrix, read_file(dir.file("b/matrix.mtx")));
    ASSERT_TRUE(write_single_cell_10x(SingleCellTable(SingleCellSettings{300, 200, 4}), dir.file("c"), 0, &failure));
    EXPECT_NE(matrix, read_file(dir.file("c/matrix.mtx")));

    std::istringstream lines(matrix);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "%%MatrixMarket matrix coordinate integer general");
    while (std::getline(lines, line) && line[0] == '%') {
    }
    uint64_t rows, columns, entries, listed = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lu %lu %lu", &rows, &columns, &entries), 3);
    EXPECT_EQ(rows, 300u);
    EXPECT_EQ(columns, 200u);
    std::pair<uint64_t, uint64_t> previous{0, 0};  // (column, row)
    uint64_t row, column, count;
    while (lines >> row >> column >> count) {
        ++listed;
        EXPECT_LT(previous, std::make_pair(column, row)) << "entry " << listed;
        EXPECT_GT(count, 0u);
        previous = {column, row};
    }
    EXPECT_EQ(listed, entries);
    const std::string features = read_file(dir.file("a/features.tsv"));
    EXPECT_EQ(features.substr(0, features.find('\n')), "GENE1\tgene1\tGene Expression");

    // Written compressed, the plain files give way to the .gz ones.
    ASSERT_TRUE(write_single_cell_10x(SingleCellTable(settings), dir.file("a"), 1, &failure)) << failure;
    for (const char* name : {"matrix.mtx", "features.tsv", "barcodes.tsv"}) {
        EXPECT_FALSE(file_exists(dir.file(std::string("a/") + name))) << name;
        EXPECT_TRUE(file_exists(dir.file(std::string("a/") + name + ".gz"))) << name;
    }
}

}  // namespace
