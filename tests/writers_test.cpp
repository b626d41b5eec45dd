#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "output.h"
#include "test_support.h"

namespace {

const std::string kPairsHeader = "\"ID1\"         \t\"ID2\"         \tCorrelation(*100)\n";

// Three genes; (0, 2) and (1, 2) linked, with upper cells -3 and 0.
struct LinkedThree : ::testing::Test {
    OwnedTable table{{{"g1", "first", {1.5f, 2.0f}},
                      {"ABCDEFGHIJKLMNOP", "second", {0.1f, std::nanf("")}},
                      {"g3", "third", {1e6f, 1e-5f}}},
                     {"S1", "day_2"}};
    OwnedMatrix matrix{3};
    ScratchDir dir;

    LinkedThree()
    {
        AssocMatrix MI = matrix.get();
        MI[0][1] = 77;  // a score without a link mark is not listed
        MI[0][2] = -3;
        MI[2][0] = 1;
        MI[1][2] = 0;
        MI[2][1] = 5;
    }
};

TEST_F(LinkedThree, PairListHasOneLinePerLinkedPair)
{
    const std::string path = dir.file("pairs.mi");
    EXPECT_TRUE(write_pairs(path.c_str(), table.get(), 3, matrix.get()));
    EXPECT_EQ(read_file(path), kPairsHeader +
                                   "g1            \tg3            \t-3\n"
                                   "ABCDEFGHIJKLMNOP\tg3            \t0\n");
}

TEST_F(LinkedThree, FilteredTableKeepsLinkedGenesInTableOrder)
{
    const std::string path = dir.file("table.flt");
    matrix.get()[2][1] = 0;  // the second gene loses its only link
    EXPECT_TRUE(write_filtered(path.c_str(), table.get(), 3, matrix.get()));
    EXPECT_EQ(read_file(path),
              "\"ID\"\t\"Name\"\t\"S1\"\t\"day_2\"\n"
              "g1\tfirst\t1.5\t2\n"
              "g3\tthird\t1e+06\t1e-05\n");

    matrix.get()[2][1] = 5;
    EXPECT_TRUE(write_filtered(path.c_str(), table.get(), 3, matrix.get()));
    EXPECT_EQ(read_file(path),
              "\"ID\"\t\"Name\"\t\"S1\"\t\"day_2\"\n"
              "g1\tfirst\t1.5\t2\n"
              "ABCDEFGHIJKLMNOP\tsecond\t0.1\tNA\n"
              "g3\tthird\t1e+06\t1e-05\n");
}

TEST_F(LinkedThree, UnopenableFilesGoToStandardOutput)
{
    const std::string path = dir.file("missing/folder/out");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(write_pairs(path.c_str(), table.get(), 3, matrix.get()));
    EXPECT_TRUE(write_filtered(path.c_str(), table.get(), 3, matrix.get()));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, kPairsHeader +
                           "g1            \tg3            \t-3\n"
                           "ABCDEFGHIJKLMNOP\tg3            \t0\n"
                           "\"ID\"\t\"Name\"\t\"S1\"\t\"day_2\"\n"
                           "g1\tfirst\t1.5\t2\n"
                           "ABCDEFGHIJKLMNOP\tsecond\t0.1\tNA\n"
                           "g3\tthird\t1e+06\t1e-05\n");
    EXPECT_FALSE(file_exists(path));
}

TEST_F(LinkedThree, WriteFailuresAreReported)
{
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    EXPECT_FALSE(write_pairs("/dev/full", table.get(), 3, matrix.get()));
    EXPECT_FALSE(write_filtered("/dev/full", table.get(), 3, matrix.get()));
}

TEST(Writers, EmptyTableGivesTheHeadersAlone)
{
    OwnedTable table({}, {});
    ScratchDir dir;
    const std::string pairs = dir.file("p"), filtered = dir.file("f");
    EXPECT_TRUE(write_pairs(pairs.c_str(), table.get(), 0, nullptr));
    EXPECT_TRUE(write_filtered(filtered.c_str(), table.get(), 0, nullptr));
    EXPECT_EQ(read_file(pairs), kPairsHeader);
    EXPECT_EQ(read_file(filtered), "\"ID\"\t\"Name\"\n");
}

TEST(SettingsEcho, LabelsRightAlignedThenTheWaitLine)
{
    char out[] = "o.mi", outf[] = "o.flt";
    const RunSettings settings{-3, 1, 0.5f, "in.txt", out, outf};
    ::testing::internal::CaptureStdout();
    print_settings(&settings);
    print_settings(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "                  threads: -3\n"
              "          input data file: in.txt\n"
              " output coexpression file: o.mi\n"
              "     output filtered file: o.flt\n"
              "          correlation pwr: 1\n"
              "                threshold: 0.5\n"
              "\n"
              "            [please, wait...]\n"
              "\n");
}

}  // namespace
