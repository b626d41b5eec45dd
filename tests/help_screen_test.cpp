#include <gtest/gtest.h>

#include <string>

#include "help_screen.h"
#include "test_support.h"

namespace {

std::string help_of(const OptionSpec* table)
{
    ::testing::internal::CaptureStdout();
    print_help(table);
    return ::testing::internal::GetCapturedStdout();
}

std::string help_of_description(const char* long_name, const char* description)
{
    const OptionSpec table[] = {{"-x", long_name, 1, nullptr, 0, description}, {nullptr, nullptr, 0, nullptr, 0, nullptr}};
    return help_of(table);
}

const std::string kEntryStart = " -x, --x=[val]            ";
const std::string kIndent(25, ' ');

TEST(HelpScreen, ListsTheOptionTable)
{
    EXPECT_EQ(help_of(option_table), kHelpListing);
}

TEST(HelpScreen, WrapsAtTheLastBlankWithinFiftySixCharacters)
{
    const std::string exactly55(55, 'a');
    EXPECT_EQ(help_of_description("--x=", exactly55.c_str()), kEntryStart + exactly55 + "\n");

    const std::string blank_at_56 = std::string(55, 'a') + " ";
    EXPECT_EQ(help_of_description("--x=", blank_at_56.c_str()),
              kEntryStart + std::string(55, 'a') + "\n" + kIndent + " \n");

    const std::string two_words = std::string(30, 'a') + " " + std::string(30, 'b');
    EXPECT_EQ(help_of_description("--x=", two_words.c_str()),
              kEntryStart + std::string(30, 'a') + "\n" + kIndent + " " + std::string(30, 'b') + "\n");
}

TEST(HelpScreen, WritesAPieceWithoutBlanksWhole)
{
    const std::string first_word = std::string(60, 'a') + " tail";
    EXPECT_EQ(help_of_description("--x=", first_word.c_str()), kEntryStart + first_word + "\n");

    // A later piece that cannot be broken keeps the indent of the other pieces.
    const std::string later_word = "short " + std::string(70, 'b');
    EXPECT_EQ(help_of_description("--x=", later_word.c_str()),
              kEntryStart + "short\n" + kIndent + " " + std::string(70, 'b') + "\n");
}

TEST(HelpScreen, EdgeEntries)
{
    EXPECT_EQ(help_of_description("--x=", nullptr), kEntryStart + "\n");
    EXPECT_EQ(help_of_description("--x=", ""), kEntryStart + "\n");
    EXPECT_EQ(help_of_description("--plain", "d"), " -x, --plain              d\n");
    EXPECT_EQ(help_of_description(nullptr, "d"), " -x,                      d\n");
    EXPECT_EQ(help_of_description("--a-very-long-option-name=", "d"), " -x, --a-very-long-option-name=[val] d\n");

    const OptionSpec empty[] = {{nullptr, nullptr, 0, nullptr, 0, nullptr}};
    EXPECT_EQ(help_of(empty), "");
}

}  // namespace
