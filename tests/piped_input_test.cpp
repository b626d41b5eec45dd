// Input that cannot be read twice: a pipe and a FIFO give the same files as a
// regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>

#include "test_support.h"

namespace {

TEST(PipedInput, GivesTheSameResultsAsARegularFile)
{
    ScratchDir dir;
    const std::string table = read_file(std::string(TEST_DATA_DIR) + "/../../examples/expression.txt");
    dir.write("data.txt", table);
    ASSERT_EQ(run_tolbrane({"-i", "data.txt", "-o", "r.mi", "-f", "r.flt"}, ToolLaunch(dir.path())).status, 0);

    ToolLaunch piped(dir.path());
    piped.stdin_text = table;
    const RunResult from_pipe = run_tolbrane({"-i", "/dev/stdin", "-o", "p.mi", "-f", "p.flt"}, piped);
    EXPECT_EQ(from_pipe.out, run_echo("2", "/dev/stdin", "p.mi", "p.flt", "1", "0.95"));
    EXPECT_EQ(from_pipe.status, 0);

    ASSERT_EQ(mkfifo(dir.file("in.fifo").c_str(), 0600), 0);
    std::thread writer([&] { write_file(dir.file("in.fifo"), table); });
    const RunResult from_fifo = run_tolbrane({"-i", "in.fifo", "-o", "f.mi", "-f", "f.flt"}, ToolLaunch(dir.path()));
    writer.join();
    EXPECT_EQ(from_fifo.out, run_echo("2", "in.fifo", "f.mi", "f.flt", "1", "0.95"));
    EXPECT_EQ(from_fifo.status, 0);

    for (const char* prefix : {"p", "f"}) {
        EXPECT_EQ(read_file(dir.file(std::string(prefix) + ".mi")), read_file(dir.file("r.mi"))) << prefix;
        EXPECT_EQ(read_file(dir.file(std::string(prefix) + ".flt")), read_file(dir.file("r.flt"))) << prefix;
    }
}

}  // namespace
