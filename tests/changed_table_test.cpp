// End-to-end runs on a table that another program changes while the tool
// reads it, through a preloaded library that replaces or truncates the file
// at the reader's second pass: the load fails as a whole, and nothing is
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kLoadError = "ERROR: problems with data loading! Check consistency of data.txt\n";

// 2,000 genes of 128 values: more than one block of the reader, so that a
// file cut after the first block of the second pass is cut part way.
std::string large_table()
{
    std::string text = "ID\tName";
    for (int s = 0; s < 128; ++s) text += "\tS" + std::to_string(s);
    text += "\n";
    char value[16];
    for (int g = 0; g < 2000; ++g) {
        text += "gene" + std::to_string(g) + "\tname";
        for (int s = 0; s < 128; ++s) {
            const double number = (g * 7 + s * 13) % 1600 / 100.0;
            text.append(value, static_cast<size_t>(std::snprintf(value, sizeof value, "\t%.2f", number)));
        }
        text += "\n";
    }
    return text;
}

// Runs the tool on data.txt with the shim preloaded; `change` as the shim
// takes it, empty for none.
RunResult run_with_change(const ScratchDir& dir, const std::string& change)
{
    ToolLaunch options(dir.path());
    options.env = {std::string("LD_PRELOAD=") + TABLE_CHANGE_SHIM, "TOLBRANE_SHIM_TABLE=data.txt"};
    if (!change.empty()) options.env.push_back("TOLBRANE_SHIM_CHANGE=" + change);
    // A sanitizer runtime wants to come first; the shim goes before it here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    return run_tolbrane({"-i", "data.txt"}, options);
}

TEST(ChangedTable, AnUntouchedTableLoadsWithTheShimInPlace)
{
    ScratchDir dir;
    dir.write("data.txt", large_table());
    const RunResult result = run_with_change(dir, "");
    EXPECT_EQ(result.out, default_run_echo("data.txt"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(file_exists(dir.file("data.txt.mi")));
}

TEST(ChangedTable, LoadsNothingWhenReplacedOrTruncated)
{
    const struct {
        const char* what;
        std::string change;
    } cases[] = {
        {"truncated part way through the second pass", "truncate"},
        {"replaced by another table between the passes", "replace:other.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string table = large_table();
        dir.write("data.txt", table);
        dir.write("other.txt", read_file(data_file("three_genes.txt")));
        const RunResult result = run_with_change(dir, c.change);
        EXPECT_NE(read_file(dir.file("data.txt")), table);
        EXPECT_EQ(result.out, default_run_echo("data.txt") + kLoadError);
        EXPECT_EQ(result.err, "tolbrane: data.txt changed while it was read; nothing was loaded\n");
        EXPECT_EQ(result.status, 255);
        EXPECT_FALSE(file_exists(dir.file("data.txt.mi")));
        EXPECT_FALSE(file_exists(dir.file("data.txt.flt")));
        for (const std::string& name : names_in(dir.path())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
}

}  // namespace
