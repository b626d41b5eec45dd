#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "references/writer_references.h"
#include "results/filtered_lines.h"
#include "results/linked_genes.h"
#include "results/pair_lines.h"
#include "results/result_writers.h"
#include "results/text_buffer.h"
#include "results/value_text.h"
#include "settings_echo.h"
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

// The fast writer kernels against their plain references.
namespace {

// Everything a kernel writes through a FILE*.
class CapturedStream {
public:
    CapturedStream() : stream_(open_memstream(&data_, &size_)) {}
    ~CapturedStream()
    {
        if (stream_ != nullptr) std::fclose(stream_);
        std::free(data_);
    }
    FILE* get() const { return stream_; }
    std::string text()
    {
        std::fclose(stream_);
        stream_ = nullptr;
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    FILE* stream_;
};

std::string id_of_length(size_t length, uint32_t k)
{
    std::string id = std::to_string(k);
    id.insert(id.begin(), 'g');
    id.resize(std::max(length, id.size()), 'x');
    return id;
}

// n genes with IDs around the 14-character column (one far longer than a
// buffered line), values with missing ones, and a matrix whose lower cells
// are linked with the given chance; upper cells and the diagonal hold noise.
struct RandomRun {
    std::mt19937 random;
    uint32_t n;
    std::unique_ptr<OwnedTable> table;
    std::unique_ptr<OwnedMatrix> matrix;

    RandomRun(uint32_t genes, double link_chance, uint32_t seed) : random(seed), n(genes)
    {
        const size_t lengths[] = {1, 5, 13, 14, 15, 30};
        std::vector<GeneRow> rows;
        for (uint32_t k = 0; k < n; ++k) {
            const size_t length = k == 7 ? 5000 : lengths[random() % std::size(lengths)];
            GeneRow row{id_of_length(length, k), "name" + std::to_string(k), {}};
            for (int c = 0; c < 5; ++c)
                row.values.push_back(random() % 7 == 0 ? NAN : std::ldexp(float(random() % 100000), int(random() % 30) - 20));
            rows.push_back(row);
        }
        table = std::make_unique<OwnedTable>(rows, std::vector<std::string>{"a", "b", "c", "d", "e"});
        matrix = std::make_unique<OwnedMatrix>(n);
        std::bernoulli_distribution linked(link_chance);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < i; ++j) {
                matrix->get()[i][j] = linked(random) ? static_cast<int8_t>(1 + random() % 127) : 0;
                matrix->get()[j][i] = static_cast<int8_t>(random() % 256);
            }
    }
};

const uint32_t kSizes[] = {0, 1, 2, 3, 63, 64, 65, 127, 128, 129, 200, 511, 512, 513, 1100};
const double kLinkChances[] = {0.0, 0.002, 0.05, 0.5, 1.0};

TEST(WriterKernels, PairLinesMatchTheReference)
{
    for (uint32_t n : kSizes)
        for (double chance : kLinkChances) {
            RandomRun run(n, chance, n * 31 + static_cast<uint32_t>(chance * 1000));
            CapturedStream fast, reference;
            {
                TextBuffer out(fast.get());
                write_pair_lines(out, run.table->get(), n, run.matrix->get());
                ASSERT_TRUE(out.flush());
            }
            write_pair_lines_reference(reference.get(), run.table->get(), n, run.matrix->get());
            ASSERT_EQ(fast.text(), reference.text()) << n << " genes, link chance " << chance;
        }
}

TEST(WriterKernels, LinkedGenesMatchTheReference)
{
    for (uint32_t n : kSizes)
        for (double chance : kLinkChances) {
            RandomRun run(n, chance, n * 17 + static_cast<uint32_t>(chance * 1000));
            EXPECT_EQ(linked_genes(n, run.matrix->get()), linked_genes_reference(n, run.matrix->get()))
                << n << " genes, link chance " << chance;
        }
}

TEST(WriterKernels, FilteredLinesMatchTheReference)
{
    for (uint32_t n : kSizes)
        for (double chance : kLinkChances) {
            RandomRun run(n, chance, n * 7 + static_cast<uint32_t>(chance * 1000));
            CapturedStream fast, reference;
            {
                TextBuffer out(fast.get());
                write_filtered_lines(out, run.table->get(), n, run.matrix->get());
                ASSERT_TRUE(out.flush());
            }
            write_filtered_lines_reference(reference.get(), run.table->get(), n, run.matrix->get());
            ASSERT_EQ(fast.text(), reference.text()) << n << " genes, link chance " << chance;
        }
}

// Values whose six-digit rounding carries into a new decade, sits on a tie or
// switches between fixed and exponent form, with their float neighbours.
std::vector<float> awkward_values()
{
    std::vector<float> values{0.0f, 1.5f, 2.0f, 0.1f, 1e6f, 1e-5f, 1e-4f, 999999.5f, 123456.5f, 16.0f,
                              std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    for (int exponent = -46; exponent <= 39; ++exponent)
        for (double mantissa : {1.0, 9.999995, 9.9999949, 9.9999951, 5.0, 1.000005, 1.0000049, 2.5})
            values.push_back(static_cast<float>(mantissa * std::pow(10.0, exponent)));
    const size_t centres = values.size();
    for (size_t k = 0; k < centres; ++k) {
        float below = values[k], above = values[k];
        for (int step = 0; step < 8; ++step) {
            below = std::nextafter(below, -INFINITY);
            above = std::nextafter(above, INFINITY);
            values.push_back(below);
            values.push_back(above);
        }
    }
    // Expression data as tables hold them: up to three decimals on 0-20.
    for (int thousandths = 0; thousandths <= 20000; ++thousandths) values.push_back(thousandths / 1000.0f);
    const size_t positive = values.size();
    for (size_t k = 0; k < positive; ++k) values.push_back(-values[k]);
    return values;
}

TEST(WriterKernels, ValueTextIsPrintfG)
{
    std::vector<float> values = awkward_values();
    std::mt19937 random(20260101);
    for (int k = 0; k < (1 << 19); ++k) values.push_back(std::bit_cast<float>(static_cast<uint32_t>(random())));
    // Most values take the shortest digits when they are six or fewer: a
    // sweep over every bit pattern's range, and a dense run of [1, 2).
    for (uint64_t bits = 0; bits <= UINT32_MAX; bits += 1021)
        values.push_back(std::bit_cast<float>(static_cast<uint32_t>(bits)));
    for (uint32_t bits = std::bit_cast<uint32_t>(1.0f); bits < std::bit_cast<uint32_t>(2.0f); bits += 7)
        values.push_back(std::bit_cast<float>(bits));

    size_t mismatches = 0;
    for (float value : values) {
        char fast[kValueTextRoom], reference[kValueTextRoom];
        const std::string fast_text(fast, format_value(fast, value));
        const std::string reference_text(reference, format_value_reference(reference, value));
        if (fast_text != reference_text && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << value << ": " << fast_text << " against " << reference_text;
    }
    EXPECT_EQ(mismatches, 0u) << "of " << values.size() << " values";
}

TEST(WriterKernels, TextBufferKeepsTheOrderAcrossFlushes)
{
    CapturedStream stream;
    std::string expected;
    {
        TextBuffer out(stream.get(), 16);
        for (size_t length : {3, 9, 8, 40, 1, 16, 7, 0, 100}) {
            const std::string piece(length, static_cast<char>('a' + length % 26));
            out.append(piece.data(), piece.size());
            expected += piece;
        }
        ASSERT_TRUE(out.flush());
    }
    EXPECT_EQ(stream.text(), expected);
}

}  // namespace
