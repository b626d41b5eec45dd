#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "options.h"

namespace {

// A private copy of the option table after parsing `args` (the program name is
// put in front); the arguments as the parser left them go to `seen`.
struct Parsed {
    std::vector<OptionSpec> table;
    std::vector<std::string> seen;
    ~Parsed() { free_option_values(table.data()); }
};

void parse(const std::vector<std::string>& args, Parsed& parsed)
{
    parsed.table.assign(option_table, option_table + kOptionCount + 1);
    std::vector<std::vector<char>> buffers;
    buffers.push_back({'t', 'o', 'l', 'b', 'r', 'a', 'n', 'e', '\0'});
    for (const std::string& arg : args) {
        buffers.emplace_back(arg.begin(), arg.end());
        buffers.back().push_back('\0');
    }
    std::vector<char*> argv;
    for (auto& buffer : buffers) argv.push_back(buffer.data());
    parse_args(static_cast<int32_t>(argv.size()), argv.data(), parsed.table.data());
    for (size_t k = 1; k < buffers.size(); ++k) parsed.seen.emplace_back(buffers[k].data());
}

struct RowState {
    OptionRow row;
    std::optional<std::string> value;  // nullopt: no value held
};

struct ParseCase {
    std::vector<std::string> args;
    std::vector<RowState> given;  // every other row must be left untouched
};

class ParseArgs : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgs, SetsExactlyTheGivenRows)
{
    const ParseCase& c = GetParam();
    Parsed parsed;
    parse(c.args, parsed);
    for (int row = 0; row < kOptionCount; ++row) {
        const OptionSpec& option = parsed.table[row];
        const RowState* expected = nullptr;
        for (const RowState& state : c.given)
            if (state.row == row) expected = &state;
        SCOPED_TRACE(option._short);
        if (expected == nullptr) {
            EXPECT_EQ(option._given, 0);
            EXPECT_EQ(option._val, nullptr);
            continue;
        }
        EXPECT_EQ(option._given, 1);
        if (expected->value) {
            ASSERT_NE(option._val, nullptr);
            EXPECT_STREQ(option._val, expected->value->c_str());
        } else {
            EXPECT_EQ(option._val, nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArgs,
    ::testing::Values(
        ParseCase{{"-H"}, {{kHelp, std::nullopt}}},
        ParseCase{{"--HELP"}, {{kHelp, std::nullopt}}},
        ParseCase{{"--help=x"}, {}},
        ParseCase{{"-i", "data.txt"}, {{kInfile, "data.txt"}}},
        ParseCase{{"-i", "-o", "out.txt"}, {{kInfile, "-o"}}},
        ParseCase{{"--infile=Data.TXT"}, {{kInfile, "data.txt"}}},
        ParseCase{{"-i", "Data.TXT"}, {{kInfile, "Data.TXT"}}},
        ParseCase{{"--infile=a=b"}, {{kInfile, "a=b"}}},
        ParseCase{{"--infile="}, {{kInfile, std::nullopt}}},
        ParseCase{{"-ifile", "-i=file", "-", "plain"}, {}},
        ParseCase{{"-t", "3", "-t", "5"}, {{kThreads, "5"}}},
        ParseCase{{"-t", "3", "--threads="}, {{kThreads, "3"}}},
        ParseCase{{"--threads=7", "-t", "4"}, {{kThreads, "4"}}},
        ParseCase{{"-t", ""}, {{kThreads, ""}}},
        ParseCase{{"--outfile=x", "--outffile=y"}, {{kOutfile, "x"}, {kOutffile, "y"}}},
        ParseCase{{"-s", "0.5", "-p", "2", "-f", "F.txt"},
                  {{kThreshold, "0.5"}, {kPower, "2"}, {kOutffile, "F.txt"}}},
        ParseCase{{"-o", "out", "-i"}, {{kOutfile, "out"}, {kInfile, std::nullopt}}}));

TEST(ParseArgs, LowercasesOnlyTheArgumentsItExaminesAsOptions)
{
    Parsed parsed;
    parse({"--INFILE=Data.TXT", "-O", "Out.TXT", "Plain.TXT", "-Unknown"}, parsed);
    const std::vector<std::string> expected{"--infile=data.txt", "-o", "Out.TXT", "Plain.TXT", "-unknown"};
    EXPECT_EQ(parsed.seen, expected);
    EXPECT_STREQ(parsed.table[kOutfile]._val, "Out.TXT");
}

TEST(HasValue, NeedsANonEmptyText)
{
    OptionSpec row{"-x", "--x=", 1, nullptr, 1, ""};
    EXPECT_FALSE(has_value(row));
    char empty[] = "";
    row._val = empty;
    EXPECT_FALSE(has_value(row));
    char text[] = "v";
    row._val = text;
    EXPECT_TRUE(has_value(row));
}

}  // namespace

namespace {

TEST(ParseArgs, CollectsUnknownOptionsAsTheyWereGiven)
{
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> unknown;
    } cases[] = {
        {{"-i", "data.txt", "-s", "0.5"}, {}},
        {{"--Treshold=0.5", "-I", "x", "-"}, {"--Treshold=0.5", "-"}},
        {{"-ifile", "-i=file", "--help=x", "plain", "-o", "-unknown-value"}, {"-ifile", "-i=file", "--help=x"}},
        {{"--outfile", "--infile"}, {"--outfile", "--infile"}},  // long value names need their "="
    };
    for (const auto& c : cases) {
        std::vector<OptionSpec> table(option_table, option_table + kOptionCount + 1);
        std::vector<std::vector<char>> buffers;
        for (const std::string& arg : c.args) buffers.emplace_back(arg.c_str(), arg.c_str() + arg.size() + 1);
        std::vector<char*> argv;
        for (auto& buffer : buffers) argv.push_back(buffer.data());
        std::vector<std::string> unknown;
        parse_args(static_cast<int32_t>(argv.size()), argv.data(), table.data(), &unknown);
        EXPECT_EQ(unknown, c.unknown) << ::testing::PrintToString(c.args);
        free_option_values(table.data());
    }
}

}  // namespace
