// End-to-end runs of the built tolbrane: standard output, exit status and the
// result files, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kPairsHeader = "\"ID1\"         \t\"ID2\"         \tCorrelation(*100)\n";
const std::string kThreeGenesHeader = "\"ID\"\t\"Name\"\t\"S1\"\t\"S2\"\t\"S3\"\t\"S4\"\n";


// A scratch folder holding `fixture` as data.txt.
struct Workspace {
    ScratchDir dir;
    explicit Workspace(const std::string& fixture = "three_genes.txt", const std::string& as = "data.txt")
    {
        dir.write(as, read_file(data_file(fixture)));
    }
    RunResult run(const std::vector<std::string>& args) const { return run_tolbrane(args, dir.path()); }
    std::string result(const std::string& name) const { return read_file(dir.file(name)); }
    bool has(const std::string& name) const { return file_exists(dir.file(name)); }
};

TEST(Cli, HelpScreenWhenAskedOrWithoutAnInputFile)
{
    const std::vector<std::vector<std::string>> cases{
        {}, {"-h", "-i", "data.txt"}, {"--HELP"}, {"-i"}, {"-i", ""}, {"--infile="}, {"-t", "3", "unrelated"}};
    for (const auto& args : cases) {
        Workspace space;
        const RunResult result = space.run(args);
        EXPECT_EQ(result.out, std::string(kBanner) + kHelpListing + kHelpNotes) << ::testing::PrintToString(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_FALSE(space.has("data.txt.mi"));
        EXPECT_FALSE(space.has("data.txt.flt"));
    }
}

struct EchoCase {
    std::vector<std::string> args;
    std::string expected;  // standard output after the banner
    std::string pairs_file, filtered_file;
};

class CliSettings : public ::testing::TestWithParam<EchoCase> {};

TEST_P(CliSettings, EchoAndOutputNames)
{
    const EchoCase& c = GetParam();
    Workspace space("three_genes.txt", c.args[1] == "Data.TXT" ? "Data.TXT" : "data.txt");
    const RunResult result = space.run(c.args);
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(space.has(c.pairs_file));
    EXPECT_TRUE(space.has(c.filtered_file));
}

INSTANTIATE_TEST_SUITE_P(
    Variants, CliSettings,
    ::testing::Values(
        EchoCase{{"-i", "data.txt"}, default_run_echo("data.txt"), "data.txt.mi", "data.txt.flt"},
        EchoCase{{"-i", "data.txt", "-t", "0"}, default_run_echo("data.txt"), "data.txt.mi", "data.txt.flt"},
        EchoCase{{"-i", "data.txt", "-t", "-3"}, run_echo("-3", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0.95"),
                 "data.txt.mi", "data.txt.flt"},
        EchoCase{{"-i", "data.txt", "-t", "abc", "-p", "0"}, default_run_echo("data.txt"), "data.txt.mi", "data.txt.flt"},
        EchoCase{{"-i", "data.txt", "-p", "3"}, run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "3", "0.95"),
                 "data.txt.mi", "data.txt.flt"},
        EchoCase{{"-i", "data.txt", "-s", "0"}, run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0"),
                 "data.txt.mi", "data.txt.flt"},
        EchoCase{{"-i", "data.txt", "-s", "abc"}, run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0"),
                 "data.txt.mi", "data.txt.flt"},
        EchoCase{{"-i", "data.txt", "-s", "0.5"}, run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0.5"),
                 "data.txt.mi", "data.txt.flt"},
        EchoCase{{"--infile=Data.TXT", "-s"}, default_run_echo("data.txt"), "data.txt.mi", "data.txt.flt"},
        EchoCase{{"-i", "Data.TXT"}, default_run_echo("Data.TXT"), "Data.TXT.mi", "Data.TXT.flt"},
        EchoCase{{"-i", "data.txt", "-o", "out.txt"}, run_echo("2", "data.txt", "out.txt", "data.txt.flt", "1", "0.95"),
                 "out.txt", "data.txt.flt"},
        EchoCase{{"-i", "data.txt", "-o", "", "-f", "Keep.FLT"},
                 run_echo("2", "data.txt", "data.txt.mi", "Keep.FLT", "1", "0.95"), "data.txt.mi", "Keep.FLT"},
        EchoCase{{"-i", "data.txt", "-t", "3", "-t", "5", "-s", "0.2", "--threshold=0.7"},
                 run_echo("5", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0.7"), "data.txt.mi", "data.txt.flt"},
        EchoCase{{"-i", "data.txt", "-t", "3", "--threads="},
                 run_echo("3", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0.95"), "data.txt.mi", "data.txt.flt"}));

TEST(Cli, FailedLoadsPrintTheErrorAndExitWithMinusOne)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "nothing.txt"}, {"header_only.txt", "data.txt"}, {"no_header.txt", "data.txt"}};
    for (const auto& [fixture, input] : cases) {
        ScratchDir dir;
        if (!fixture.empty()) dir.write(input, read_file(data_file(fixture)));
        const RunResult result = run_tolbrane({"-i", input}, dir.path());
        EXPECT_EQ(result.out, default_run_echo(input) + "ERROR: problems with data loading! Check consistency of " +
                                  input + "\n")
            << fixture;
        EXPECT_EQ(result.status, 255);
        EXPECT_FALSE(file_exists(dir.file(input + ".mi")));
        EXPECT_FALSE(file_exists(dir.file(input + ".flt")));
    }
}

TEST(Cli, ShortInputOptionTakesTheNextArgumentWhatever)
{
    Workspace space;
    const RunResult result = space.run({"-i", "-o", "out.txt"});
    EXPECT_EQ(result.out, default_run_echo("-o") + "ERROR: problems with data loading! Check consistency of -o\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_FALSE(space.has("out.txt"));
}

TEST(Cli, ThreeGeneTable)
{
    Workspace space;
    const RunResult result = space.run({"-i", "data.txt"});
    EXPECT_EQ(result.out, default_run_echo("data.txt"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(space.result("data.txt.mi"), kPairsHeader + "g1            \tg2            \t100\n");
    EXPECT_EQ(space.result("data.txt.flt"), kThreeGenesHeader + "g1\tA1\t1\t1\t2\t2\ng2\tB1\t1\t2\t3\t4\n");
}

TEST(Cli, ThresholdDecidesWhichPairsLink)
{
    // Scores 0.667 (g1, g2), 0.333 (g1, g3) and exactly 0.5 (g2, g3).
    const std::string header = "\"ID\"\t\"Name\"\t\"S1\"\t\"S2\"\t\"S3\"\t\"S4\"\t\"S5\"\t\"S6\"\t\"S7\"\t\"S8\"\n";
    const struct {
        std::vector<std::string> threshold;
        std::string pairs, filtered;
    } cases[] = {
        {{}, "", ""},
        {{"-s", "0.5"}, "g1            \tg2            \t67\n", "g1\tA\t1\t2\t3\t4\t5\t6\t7\t8\ng2\tB\t1\t1\t2\t2\t3\t3\t4\t4\n"},
        {{"-s", "0.3"},
         "g1            \tg2            \t67\ng1            \tg3            \t33\ng2            \tg3            \t50\n",
         "g1\tA\t1\t2\t3\t4\t5\t6\t7\t8\ng2\tB\t1\t1\t2\t2\t3\t3\t4\t4\ng3\tC\t1\t1\t1\t1\t2\t2\t2\t2\n"},
    };
    for (const auto& c : cases) {
        Workspace space("graded.txt");
        std::vector<std::string> args{"-i", "data.txt"};
        args.insert(args.end(), c.threshold.begin(), c.threshold.end());
        EXPECT_EQ(space.run(args).status, 0);
        EXPECT_EQ(space.result("data.txt.mi"), kPairsHeader + c.pairs);
        EXPECT_EQ(space.result("data.txt.flt"), header + c.filtered);
    }
}

TEST(Cli, NoLinkedPairLeavesTheHeadersAlone)
{
    Workspace space("no_links.txt");
    EXPECT_EQ(space.run({"-i", "data.txt"}).status, 0);
    EXPECT_EQ(space.result("data.txt.mi"), kPairsHeader);
    EXPECT_EQ(space.result("data.txt.flt"), kThreeGenesHeader);
}

const std::string kFormatsPairs = kPairsHeader + "AFFX-HUMGAPDH/M33197_5_at\tA_23_P100001  \t100\n";
const std::string kFormatsFiltered =
    "\"ID\"\t\"Name\"\t\"ctrl_1\"\t\"ctrl_2\"\t\"treated_1\"\t\"treated_2\"\t\"note\"\n"
    "AFFX-HUMGAPDH/M33197_5_at\tGAPDH\t1.5\t2\t0.1\t1e+06\t0\n"
    "A_23_P100001\tFAM174B\t1.25\t2.75\tNA\t16.5\t1e-05\n";

TEST(Cli, LongIdsMissingValuesAndNumberFormats)
{
    Workspace space("formats.txt");
    EXPECT_EQ(space.run({"-i", "data.txt"}).status, 0);
    EXPECT_EQ(space.result("data.txt.mi"), kFormatsPairs);
    EXPECT_EQ(space.result("data.txt.flt"), kFormatsFiltered);
}

TEST(Cli, UnopenableResultFilesGoToStandardOutput)
{
    Workspace space("formats.txt");
    const RunResult result = space.run({"-i", "data.txt", "-o", "absent/p.mi", "-f", "absent/f.flt"});
    EXPECT_EQ(result.out, run_echo("2", "data.txt", "absent/p.mi", "absent/f.flt", "1", "0.95") + kFormatsPairs +
                              kFormatsFiltered);
    EXPECT_EQ(result.status, 0);
}

TEST(Cli, AFailedWriteIsAnError)
{
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    Workspace space;
    const RunResult result = space.run({"-i", "data.txt", "-o", "/dev/full"});
    EXPECT_EQ(result.out, run_echo("2", "data.txt", "/dev/full", "data.txt.flt", "1", "0.95") +
                              "ERROR: problems with data writing! Check free space and permissions for /dev/full\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(space.result("data.txt.flt"), kThreeGenesHeader + "g1\tA1\t1\t1\t2\t2\ng2\tB1\t1\t2\t3\t4\n");
}

TEST(Cli, BundledExampleLinksItsCoexpressedGenes)
{
    ScratchDir dir;
    dir.write("expression.txt", read_file(std::string(TEST_DATA_DIR) + "/../../examples/expression.txt"));
    EXPECT_EQ(run_tolbrane({"-i", "expression.txt"}, dir.path()).status, 0);
    const std::string pairs = read_file(dir.file("expression.txt.mi"));
    EXPECT_EQ(pairs.rfind(kPairsHeader, 0), 0u);
    EXPECT_NE(pairs.find("ENSG00000170312\tENSG00000134057\t100\n"), std::string::npos);  // CDK1 - CCNB1
    const std::string filtered = read_file(dir.file("expression.txt.flt"));
    EXPECT_NE(filtered.find("\tCDK1\t"), std::string::npos);
    EXPECT_EQ(filtered.find("\tGAPDH\t"), std::string::npos);
}

}  // namespace
