// End-to-end runs: what a person is told on standard error, the progress line
// on a terminal, and results that do not depend on the thread count. Standard
// output stays exactly what it is without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "p_libdata.h"
#include "test_support.h"

namespace {

const std::string kLoadError = "ERROR: problems with data loading! Check consistency of ";

// A folder with data.txt holding the three-gene table.
struct Folder {
    ScratchDir dir;
    Folder() { dir.write("data.txt", read_file(data_file("three_genes.txt"))); }
    RunResult run(const std::vector<std::string>& args) const { return run_tolbrane(args, ToolLaunch(dir.path())); }
};

struct NoteCase {
    std::vector<std::string> args;
    std::string out;   // standard output after the banner
    std::string err;
};

class StandardErrorNotes : public ::testing::TestWithParam<NoteCase> {};

TEST_P(StandardErrorNotes, LeaveStandardOutputAsItIs)
{
    const NoteCase& c = GetParam();
    Folder folder;
    const RunResult result = folder.run(c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
}


INSTANTIATE_TEST_SUITE_P(
    Cases, StandardErrorNotes,
    ::testing::Values(
        NoteCase{{"-i", "data.txt"}, default_run_echo("data.txt"), ""},
        NoteCase{{"-i", "data.txt", "--treshold=0.5", "-X", "-"}, default_run_echo("data.txt"),
                 "tolbrane: ignoring unknown option --treshold=0.5\n"
                 "tolbrane: ignoring unknown option -X\n"
                 "tolbrane: ignoring unknown option -\n"},
        NoteCase{{"--HLEP"}, std::string(kBanner) + kHelpListing + kHelpNotes,
                 "tolbrane: ignoring unknown option --HLEP\n"},
        NoteCase{{"-i", "data.txt", "-s", "0,5"}, run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0"),
                 "tolbrane: -s value '0,5' is not a number; read as 0\n"},
        NoteCase{{"-i", "data.txt", "--threshold=.5x"},
                 run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0.5"),
                 "tolbrane: -s value '.5x' is not a number; read as 0.5\n"},
        NoteCase{{"-i", "data.txt", "-t", "abc", "-p", "3 "}, run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "3", "0.95"),
                 "tolbrane: -t value 'abc' is not a number; read as 2\n"
                 "tolbrane: -p value '3 ' is not a number; read as 3\n"},
        NoteCase{{"-i", "data.txt", "-t", "4294967297"},
                 run_echo("1", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0.95"),
                 "tolbrane: -t value '4294967297' is out of range; read as 1\n"},
        // An empty value keeps the setting; a threshold beyond the float
        // range, or infinity, links nothing.
        NoteCase{{"-i", "data.txt", "-s", "", "-t", ""}, default_run_echo("data.txt"),
                 "tolbrane: -t has an empty value; the thread count stays 2\n"
                 "tolbrane: -s has an empty value; the threshold stays 0.95\n"},
        NoteCase{{"-i", "data.txt", "-s", "1e400"}, run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "1", "inf"),
                 "tolbrane: -s value '1e400' is out of range; read as inf\n"
                 "tolbrane: -s value '1e400' is no threshold a score can pass; nothing will be linked\n"},
        NoteCase{{"-i", "data.txt", "-s", "-inf"}, run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "1", "-inf"),
                 ""},
        NoteCase{{"-i", "data.txt", "-t", " -3", "-s", "1e-1", "-p", "+2"},
                 run_echo("-3", "data.txt", "data.txt.mi", "data.txt.flt", "2", "0.1"), ""},
        NoteCase{{"-i", "missing.txt"}, default_run_echo("missing.txt") + kLoadError + "missing.txt\n",
                 "tolbrane: cannot open missing.txt: No such file or directory\n"},
        NoteCase{{"-i", "."}, default_run_echo(".") + kLoadError + ".\n",
                 "tolbrane: . is a directory without matrix.mtx or matrix.mtx.gz: not a table, nor a 10x directory\n"},
        // A long option with its value after a space: the value is not taken.
        NoteCase{{"-i", "data.txt", "--threshold", "0.5"}, default_run_echo("data.txt"),
                 "tolbrane: ignoring --threshold 0.5: long options take their value after '=', as in "
                 "--threshold=0.5\n"},
        NoteCase{{"--Infile", "data.txt"}, std::string(kBanner) + kHelpListing + kHelpNotes,
                 "tolbrane: ignoring --Infile data.txt: long options take their value after '=', as in "
                 "--infile=data.txt\n"},
        NoteCase{{"-i", "data.txt", "--outfile"}, default_run_echo("data.txt"),
                 "tolbrane: ignoring --outfile: long options take their value after '=', as in --outfile=VALUE\n"},
        // -i takes "--threshold" as its value, whatever it looks like.
        NoteCase{{"-i", "--threshold", "0.5"}, default_run_echo("--threshold") + kLoadError + "--threshold\n",
                 "tolbrane: cannot open --threshold: No such file or directory\n"},
        // A value option given last, with nothing to take.
        NoteCase{{"-i", "data.txt", "-s"}, default_run_echo("data.txt"),
                 "tolbrane: -s is the last argument and has no value; the threshold stays 0.95\n"},
        NoteCase{{"-i", "data.txt", "-t", "3", "-T"},
                 run_echo("3", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0.95"),
                 "tolbrane: -t is the last argument and has no value; threads stay 3\n"},
        NoteCase{{"-i", "data.txt", "-p"}, default_run_echo("data.txt"),
                 "tolbrane: -p is the last argument and has no value; power stays 1\n"},
        NoteCase{{"-i", "data.txt", "-o"}, default_run_echo("data.txt"),
                 "tolbrane: -o is the last argument and has no value; the pair list goes to data.txt.mi\n"},
        NoteCase{{"-i", "data.txt", "-f"}, default_run_echo("data.txt"),
                 "tolbrane: -f is the last argument and has no value; the filtered table goes to data.txt.flt\n"},
        NoteCase{{"-i", "data.txt", "-i"}, default_run_echo("data.txt"),
                 "tolbrane: -i is the last argument and has no value; the input stays data.txt\n"},
        NoteCase{{"-i"}, std::string(kBanner) + kHelpListing + kHelpNotes,
                 "tolbrane: -i is the last argument and has no value; no input file is named\n"},
        NoteCase{{"-i", "data.txt", "-s", "nan"}, run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "1", "nan"),
                 "tolbrane: -s value 'nan' is no threshold a score can pass; nothing will be linked\n"},
        NoteCase{{"-i", "data.txt", "--threshold=NaN(1)x"},
                 run_echo("2", "data.txt", "data.txt.mi", "data.txt.flt", "1", "nan"),
                 "tolbrane: -s value 'nan(1)x' is not a number; read as nan\n"
                 "tolbrane: -s value 'nan(1)x' is no threshold a score can pass; nothing will be linked\n"}));

TEST(StandardErrorNotes, ANanThresholdLinksNothing)
{
    Folder folder;
    const RunResult result = folder.run({"-i", "data.txt", "-s", "NaN"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(folder.dir.file("data.txt.mi")), "\"ID1\"         \t\"ID2\"         \tCorrelation(*100)\n");
}

TEST(StandardErrorNotes, NameACompressionFormatThatIsNotRead)
{
    const struct {
        std::string bytes, format;
    } cases[] = {{std::string("BZh91AY&SY\x01\x02", 12), "bzip2"},
                 {std::string("\xfd" "7zXZ\0\0\x04", 8), "xz"},
                 {"\x28\xb5\x2f\xfd\x04\x58", "zstd"},
                 {std::string("PK\x03\x04\x14\0\0\0", 8) + read_file(data_file("three_genes.txt")), "zip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ScratchDir dir;
        dir.write("data.txt", c.bytes);
        const RunResult result = run_tolbrane({"-i", "data.txt"}, ToolLaunch(dir.path()));
        EXPECT_EQ(result.out, default_run_echo("data.txt") + kLoadError + "data.txt\n");
        EXPECT_EQ(result.err, "tolbrane: data.txt is compressed with " + c.format +
                                  ": decompress it first (only gzip-compressed tables are read as they are)\n");
        EXPECT_EQ(result.status, 255);
        EXPECT_FALSE(file_exists(dir.file("data.txt.mi")));
    }
}

TEST(StandardErrorNotes, SumUpLinesOfAnotherWidthAndACutHeader)
{
    ScratchDir dir;
    dir.write("data.txt", std::string("ID\tName\tA\tB\tC\n"
                                      "g1\tn\t1\t2\t3\n"
                                      "\tn\t1\t2\t3\n"
                                      "g3\tn\t1\t2\n"));
    const RunResult result = run_tolbrane({"-i", "data.txt"}, ToolLaunch(dir.path()));
    EXPECT_EQ(result.out, default_run_echo("data.txt"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "tolbrane: 2 data lines do not have the header's 5 fields; the first, line 3, has 4, its empty first "
              "field having been trimmed away: its values stand one field to the left\n");

    dir.write("cut.txt", std::string("ID\tName\tA\tB\0\tC\ng1\tn\t1\t2\n", 24));
    const RunResult cut = run_tolbrane({"-i", "cut.txt"}, ToolLaunch(dir.path()));
    EXPECT_EQ(cut.out, default_run_echo("cut.txt"));
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.err,
              "tolbrane: a NUL byte in field 4 of the header line (line 1) cut the header there: 2 sample columns "
              "were read; remove the NUL bytes from the file\n");
}

TEST(StandardErrorNotes, TellWhyATableHasNoData)
{
    const struct {
        std::string fixture, reason;
    } cases[] = {{"header_only.txt", "no data lines"},
                 {"no_header.txt", "no header line (a line holding ID and Name and at least three tab-separated fields)"}};
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.write("data.txt", read_file(data_file(c.fixture)));
        const RunResult result = run_tolbrane({"-i", "data.txt"}, ToolLaunch(dir.path()));
        EXPECT_EQ(result.out, default_run_echo("data.txt") + kLoadError + "data.txt\n");
        EXPECT_EQ(result.err, "tolbrane: " + c.reason + "\n");
        EXPECT_EQ(result.status, 255);
    }
}

TEST(StandardErrorNotes, SumUpValuesThatWereNotNumbers)
{
    ScratchDir dir;
    const std::string table = "ID\tName\tA\tB\tC\n"
                              "g1\tn\t1\t2\t3\n"
                              "g2\tn\t1\t2x\t3\n"
                              "g3\tn\tinf\tabc\t3\n";
    dir.write("data.txt", table);
    // The summary is the library's own text.
    GeneTable loaded = nullptr;
    ReadReport report{};
    read_table_report(dir.file("data.txt").c_str(), &loaded, &report);
    ASSERT_NE(loaded, nullptr);
    free_table(loaded);
    const std::string summary = odd_values_text(report);

    const RunResult result = run_tolbrane({"-i", "data.txt"}, ToolLaunch(dir.path()));
    EXPECT_EQ(result.out, default_run_echo("data.txt"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, summary.empty() ? "" : "tolbrane: " + summary + "\n");
}

// n genes of `samples` values in modules of ten genes that share a pattern
// with a little noise, so that many pairs link and many do not.
std::string modular_table(uint32_t n, uint32_t samples, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string text = "ID\tName";
    for (uint32_t s = 0; s < samples; ++s) text += "\tS" + std::to_string(s);
    text += "\n";
    std::vector<float> pattern(samples);
    char value[32];
    for (uint32_t g = 0; g < n; ++g) {
        if (g % 10 == 0)
            for (float& v : pattern) v = static_cast<float>(random() % 1600) / 100.0f;
        text += "gene";
        text += std::to_string(g);
        text += "\tname";
        for (uint32_t s = 0; s < samples; ++s) {
            const float noise = random() % 4 == 0 ? static_cast<float>(random() % 300) / 100.0f : 0.0f;
            text.append(value, static_cast<size_t>(std::snprintf(value, sizeof value, "\t%.2f", pattern[s] + noise)));
        }
        text += "\n";
    }
    return text;
}

TEST(Threads, ResultsAreTheSameForOneAndTwoThreads)
{
    ScratchDir dir;
    dir.write("data.txt", modular_table(400, 24, 7));
    std::string pairs[2], filtered[2];
    const char* counts[2] = {"1", "2"};
    for (int k = 0; k < 2; ++k) {
        const RunResult result = run_tolbrane({"-i", "data.txt", "-t", counts[k], "-s", "0.6"}, ToolLaunch(dir.path()));
        EXPECT_EQ(result.out, run_echo(counts[k], "data.txt", "data.txt.mi", "data.txt.flt", "1", "0.6"));
        EXPECT_EQ(result.status, 0);
        pairs[k] = read_file(dir.file("data.txt.mi"));
        filtered[k] = read_file(dir.file("data.txt.flt"));
    }
    EXPECT_EQ(pairs[0], pairs[1]);
    EXPECT_EQ(filtered[0], filtered[1]);
    EXPECT_GT(std::count(pairs[0].begin(), pairs[0].end(), '\n'), 100);
    EXPECT_LT(std::count(pairs[0].begin(), pairs[0].end(), '\n'), 400 * 399 / 2);
}

TEST(Progress, ALineOnATerminalThatIsErasedWhenScoringEnds)
{
    ScratchDir dir;
    dir.write("data.txt", modular_table(300, 16, 11));
    const RunResult quiet = run_tolbrane({"-i", "data.txt"}, ToolLaunch(dir.path()));
    const std::string pairs = read_file(dir.file("data.txt.mi"));
    EXPECT_EQ(quiet.err, "");

    ToolLaunch options(dir.path());
    options.stderr_on_terminal = true;
    options.env = {"TOLBRANE_PROGRESS_DELAY_MS=0"};
    const RunResult shown = run_tolbrane({"-i", "data.txt"}, options);
    EXPECT_EQ(shown.out, quiet.out);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(read_file(dir.file("data.txt.mi")), pairs);

    // "\r<line>" for every redraw, padded over the longer line before it, then
    // "\r<blanks>\r" over the widest.
    ASSERT_GE(shown.err.size(), 2u);
    EXPECT_EQ(shown.err.front(), '\r');
    EXPECT_EQ(shown.err.back(), '\r');
    std::vector<std::string> pieces;
    for (size_t at = 1, next; at < shown.err.size(); at = next + 1) {
        next = shown.err.find('\r', at);
        pieces.push_back(shown.err.substr(at, next - at));
    }
    ASSERT_GE(pieces.size(), 2u) << shown.err;
    EXPECT_EQ(pieces.front(), "tolbrane: scoring 0% of pairs, 0:00 elapsed");
    const std::regex line("tolbrane: scoring [0-9]+% of pairs, [0-9]+:[0-5][0-9] elapsed(, [0-9]+:[0-5][0-9] left)? *");
    size_t widest = 0;
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
        EXPECT_TRUE(std::regex_match(pieces[k], line)) << pieces[k];
        widest = std::max(widest, pieces[k].size());
    }
    EXPECT_EQ(pieces.back(), std::string(widest, ' '));
}

// The pieces between carriage returns of what the progress line wrote.
std::vector<std::string> progress_pieces(const std::string& err)
{
    std::vector<std::string> pieces;
    for (size_t at = 1, next; at < err.size(); at = next + 1) {
        next = err.find('\r', at);
        pieces.push_back(err.substr(at, next - at));
    }
    return pieces;
}

TEST(Progress, FitsATerminalOfFortyColumnsAndHidesInANarrowerOne)
{
    ScratchDir dir;
    dir.write("data.txt", modular_table(300, 16, 11));
    ToolLaunch options(dir.path());
    options.stderr_on_terminal = true;
    options.env = {"TOLBRANE_PROGRESS_DELAY_MS=0"};
    options.terminal_columns = 40;
    const RunResult shown = run_tolbrane({"-i", "data.txt"}, options);
    EXPECT_EQ(shown.out, default_run_echo("data.txt"));
    EXPECT_EQ(shown.status, 0);
    ASSERT_GE(shown.err.size(), 2u);
    EXPECT_EQ(shown.err.front(), '\r');
    EXPECT_EQ(shown.err.back(), '\r');
    const std::vector<std::string> pieces = progress_pieces(shown.err);
    ASSERT_GE(pieces.size(), 2u) << shown.err;
    // "tolbrane: scoring 0%, 0:00 elapsed" and then "tolbrane: scoring 42%, 0:17 left".
    EXPECT_EQ(pieces.front(), "tolbrane: scoring 0%, 0:00 elapsed");
    const std::regex line("tolbrane: scoring [0-9]+%(, [0-9]+:[0-5][0-9] (elapsed|left))? *");
    for (const std::string& piece : pieces) {
        EXPECT_LT(piece.size(), 40u) << piece;
        EXPECT_TRUE(std::regex_match(piece, line) || piece.find_first_not_of(' ') == std::string::npos) << piece;
    }

    for (unsigned short columns : {22, 10}) {
        options.terminal_columns = columns;
        const RunResult hidden = run_tolbrane({"-i", "data.txt"}, options);
        EXPECT_EQ(hidden.out, default_run_echo("data.txt"));
        EXPECT_EQ(hidden.err, "") << columns;
    }
}

TEST(Progress, NothingForAShortRun)
{
    Folder folder;
    ToolLaunch options(folder.dir.path());
    options.stderr_on_terminal = true;
    const RunResult result = run_tolbrane({"-i", "data.txt"}, options);
    EXPECT_EQ(result.out, default_run_echo("data.txt"));
    EXPECT_EQ(result.err, "");
}

}  // namespace
