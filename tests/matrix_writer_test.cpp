#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "p_libadvdata.h"
#include "test_support.h"

namespace {

// Writes the rows as a matrix and returns the file's text.
std::string written(const ScratchDir& dir, std::vector<std::vector<int8_t>> cells)
{
    std::vector<int8_t*> rows;
    for (auto& row : cells) rows.push_back(row.data());
    const std::string path = dir.file("matrix.txt");
    EXPECT_TRUE(write_matrix(path.c_str(), nullptr, static_cast<uint32_t>(cells.size()), rows.data()));
    return read_file(path);
}

TEST(MatrixWriter, WritesEveryCellInFiveColumns)
{
    ScratchDir dir;
    EXPECT_EQ(written(dir, {{100, 87}, {87, 100}}), "  100\t   87\n   87\t  100\n");
    EXPECT_EQ(written(dir, {{-128}}), " -128\n");
    EXPECT_EQ(written(dir, {{1, 127, -5}, {0, 1, -100}, {9, -1, 1}}),
              "    1\t  127\t   -5\n    0\t    1\t -100\n    9\t   -1\t    1\n");
}

TEST(MatrixWriter, NoGenesReplacesTheFileWithAnEmptyOne)
{
    ScratchDir dir;
    const std::string path = dir.write("matrix.txt", "old contents\n");
    EXPECT_TRUE(write_matrix(path.c_str(), nullptr, 0, nullptr));
    EXPECT_EQ(read_file(path), "");
}

TEST(MatrixWriter, FailuresAreSilentButReturnFalse)
{
    ScratchDir dir;
    std::vector<int8_t> row = {1};
    int8_t* rows[] = {row.data()};
    const std::string missing = dir.file("no/such/folder/matrix.txt");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_matrix(missing.c_str(), nullptr, 1, rows));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(file_exists(missing));

    if (file_exists("/dev/full")) {  // opens, but the flush fails
        EXPECT_FALSE(write_matrix("/dev/full", nullptr, 1, rows));
    }
}

}  // namespace
