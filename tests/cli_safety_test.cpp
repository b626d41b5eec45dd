// End-to-end runs that must never lose data: results naming the input, both
// results in one file, failed and interrupted writes, too little memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "table_snapshot.h"
#include "test_support.h"

namespace {

const std::string kPairsHeader = "\"ID1\"         \t\"ID2\"         \tCorrelation(*100)\n";

// The pieces one after the other (appending sidesteps a false -Wrestrict
// warning of GCC 12 on "literal" + string).
template <typename... Pieces>
std::string joined(const Pieces&... pieces)
{
    std::string text;
    ((text += pieces), ...);
    return text;
}

// n genes of 16 samples spread evenly over 16 bins, so every pair is linked;
// IDs padded to id_length.
std::string linked_table(uint32_t n, size_t id_length = 2)
{
    std::string text = "ID\tName";
    for (int s = 0; s < 16; ++s) text += joined("\tS", std::to_string(s));
    text += "\n";
    for (uint32_t g = 0; g < n; ++g) {
        std::string id = joined("g", std::to_string(g));
        if (id.size() < id_length) id.append(id_length - id.size(), '_');
        text += id + "\tname";
        for (int s = 0; s < 16; ++s) text += joined("\t", std::to_string(s), ".5");
        text += "\n";
    }
    return text;
}

struct OverwriteCase {
    std::vector<std::string> args;
    std::string error;   // the line after the echo
    std::string reason;  // the note on standard error, after "tolbrane: "
};

class ResultPathConflicts : public ::testing::TestWithParam<OverwriteCase> {};

// In a folder holding data.txt, link.txt -> data.txt, hard.txt (a hard link
// to data.txt), old.mi and same.mi (a hard link to old.mi), and the 10x
// directory d (matrix.mtx.gz, features.tsv, barcodes.tsv).
TEST_P(ResultPathConflicts, StopBeforeAnythingIsReadOrWritten)
{
    const OverwriteCase& c = GetParam();
    ScratchDir dir;
    const std::string table = read_file(data_file("three_genes.txt"));
    dir.write("data.txt", table);
    dir.write("old.mi", "old\n");
    ASSERT_EQ(::mkdir(dir.file("d").c_str(), 0755), 0);
    dir.write("d/matrix.mtx.gz", gzip_member("%%MatrixMarket matrix coordinate integer general\n2 2 1\n1 1 3\n"));
    dir.write("d/features.tsv", "g1\tA\ng2\tB\n");
    dir.write("d/barcodes.tsv", "c1\nc2\n");
    ASSERT_EQ(symlink("data.txt", dir.file("link.txt").c_str()), 0);
    ASSERT_EQ(link(dir.file("data.txt").c_str(), dir.file("hard.txt").c_str()), 0);
    ASSERT_EQ(link(dir.file("old.mi").c_str(), dir.file("same.mi").c_str()), 0);
    const std::vector<std::string> before = names_in(dir.path());

    const RunResult result = run_tolbrane(c.args, ToolLaunch(dir.path()));
    ASSERT_GE(result.out.size(), c.error.size());
    EXPECT_EQ(result.out.substr(result.out.size() - c.error.size()), c.error);
    EXPECT_EQ(result.out.rfind(kBanner, 0), 0u);
    EXPECT_EQ(result.out.find("ERROR"), result.out.size() - c.error.size()) << result.out;
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err, "tolbrane: " + c.reason + "\n");
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_EQ(names_in(dir.file("d")), (std::vector<std::string>{"barcodes.tsv", "features.tsv", "matrix.mtx.gz"}));
    EXPECT_EQ(read_file(dir.file("data.txt")), table);
    EXPECT_EQ(read_file(dir.file("old.mi")), "old\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResultPathConflicts,
    ::testing::Values(
        OverwriteCase{{"-i", "data.txt", "-o", "data.txt"}, "ERROR: output file data.txt would overwrite the input data\n",
                      "data.txt is a file the run reads"},
        OverwriteCase{{"-i", "data.txt", "-f", "./data.txt"},
                      "ERROR: output file ./data.txt would overwrite the input data\n",
                      "./data.txt is a file the run reads (data.txt)"},
        OverwriteCase{{"-i", "link.txt", "-f", "data.txt"}, "ERROR: output file data.txt would overwrite the input data\n",
                      "data.txt is a file the run reads (link.txt)"},
        OverwriteCase{{"-i", "data.txt", "-o", "link.txt"}, "ERROR: output file link.txt would overwrite the input data\n",
                      "link.txt is a file the run reads (data.txt)"},
        OverwriteCase{{"-i", "data.txt", "-o", "hard.txt"}, "ERROR: output file hard.txt would overwrite the input data\n",
                      "hard.txt is a file the run reads (data.txt)"},
        OverwriteCase{{"-i", "data.txt", "--outfile=DATA.TXT"},
                      "ERROR: output file data.txt would overwrite the input data\n", "data.txt is a file the run reads"},
        // The input check comes first, the pair list's path before the filtered table's.
        OverwriteCase{{"-i", "data.txt", "-o", "hard.txt", "-f", "data.txt"},
                      "ERROR: output file hard.txt would overwrite the input data\n",
                      "hard.txt is a file the run reads (data.txt)"},
        OverwriteCase{{"-i", "data.txt", "-o", "x.mi", "-f", "x.mi"},
                      "ERROR: both result files would be written to x.mi\n", "x.mi and x.mi name one file"},
        OverwriteCase{{"-i", "data.txt", "-o", "new.mi", "-f", "./new.mi"},
                      "ERROR: both result files would be written to ./new.mi\n", "new.mi and ./new.mi name one file"},
        OverwriteCase{{"-i", "data.txt", "-f", "data.txt.mi"},
                      "ERROR: both result files would be written to data.txt.mi\n",
                      "data.txt.mi and data.txt.mi name one file"},
        OverwriteCase{{"-i", "data.txt", "-o", "old.mi", "-f", "same.mi"},
                      "ERROR: both result files would be written to same.mi\n", "old.mi and same.mi name one file"},
        // Every file of a 10x directory is input, and so is every name its
        // reader looks for: a file there could be read in its place.
        OverwriteCase{{"-i", "d", "-o", "d/matrix.mtx.gz"},
                      "ERROR: output file d/matrix.mtx.gz would overwrite the input data\n",
                      "d/matrix.mtx.gz is a file the run reads"},
        OverwriteCase{{"-i", "d/", "-f", "d/../d/features.tsv"},
                      "ERROR: output file d/../d/features.tsv would overwrite the input data\n",
                      "d/../d/features.tsv is a file the run reads (d/features.tsv)"},
        OverwriteCase{{"-i", "d", "-o", "d/barcodes.tsv"},
                      "ERROR: output file d/barcodes.tsv would overwrite the input data\n",
                      "d/barcodes.tsv is a file the run reads"},
        OverwriteCase{{"-i", "d", "-o", "d/matrix.mtx"}, "ERROR: output file d/matrix.mtx would overwrite the input data\n",
                      "d/matrix.mtx is a name the 10x reader looks for in d: a file there could be read in place of "
                      "the input's"},
        OverwriteCase{{"-i", "d", "-f", "d/genes.tsv.gz"},
                      "ERROR: output file d/genes.tsv.gz would overwrite the input data\n",
                      "d/genes.tsv.gz is a name the 10x reader looks for in d: a file there could be read in place "
                      "of the input's"}));

TEST(ResultTargets, DevicesMayTakeBothResults)
{
    ScratchDir dir;
    dir.write("data.txt", read_file(data_file("three_genes.txt")));
    const RunResult result =
        run_tolbrane({"-i", "data.txt", "-o", "/dev/null", "-f", "/dev/null"}, ToolLaunch(dir.path()));
    EXPECT_EQ(result.out, run_echo("2", "data.txt", "/dev/null", "/dev/null", "1", "0.95"));
    EXPECT_EQ(result.status, 0);
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.txt"});
}

const std::string kThreePairs = kPairsHeader + "g1            \tg2            \t100\n";

// The filtered table of three_genes.txt, from a run that writes it to a file.
std::string three_genes_filtered()
{
    ScratchDir dir;
    dir.write("data.txt", read_file(data_file("three_genes.txt")));
    EXPECT_EQ(run_tolbrane({"-i", "data.txt"}, ToolLaunch(dir.path())).status, 0);
    return read_file(dir.file("data.txt.flt"));
}

// A result named as the process's own standard output is written through it:
// a log appended to keeps its lines, a file written from its start gets the
// results after the settings.
TEST(ResultTargets, StandardOutputIsWrittenThroughNeverReopened)
{
    const std::string filtered = three_genes_filtered();
    const struct {
        std::vector<std::string> results;  // the arguments naming them
        bool append;
        std::string echo_out, echo_outf, written;
    } cases[] = {
        {{"-o", "/dev/stdout"}, true, "/dev/stdout", "data.txt.flt", kThreePairs},
        {{"-o", "/dev/stdout"}, false, "/dev/stdout", "data.txt.flt", kThreePairs},
        {{"-o", "/dev/fd/1", "-f", "/proc/self/fd/1"}, true, "/dev/fd/1", "/proc/self/fd/1", kThreePairs + filtered},
        {{"-f", "/dev/stdout", "-o", "/dev/stdout"}, false, "/dev/stdout", "/dev/stdout", kThreePairs + filtered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.results));
        ScratchDir dir;
        dir.write("data.txt", read_file(data_file("three_genes.txt")));
        const std::string log = dir.write("log.txt", "an earlier line\n");
        struct stat before, after;
        ASSERT_EQ(stat(log.c_str(), &before), 0);
        ToolLaunch options(dir.path());
        options.stdout_path = log;
        options.stdout_append = c.append;
        std::vector<std::string> args = {"-i", "data.txt"};
        args.insert(args.end(), c.results.begin(), c.results.end());
        const RunResult result = run_tolbrane(args, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        ASSERT_EQ(stat(log.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(read_file(log), (c.append ? "an earlier line\n" : "") +
                                      run_echo("2", "data.txt", c.echo_out, c.echo_outf, "1", "0.95") + c.written);
        for (const std::string& name : names_in(dir.path())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
}

TEST(ResultTargets, StandardErrorIsWrittenThroughAndItsFailureReported)
{
    ScratchDir dir;
    dir.write("data.txt", read_file(data_file("three_genes.txt")));
    const RunResult result = run_tolbrane({"-i", "data.txt", "-o", "/dev/stderr"}, ToolLaunch(dir.path()));
    EXPECT_EQ(result.out, run_echo("2", "data.txt", "/dev/stderr", "data.txt.flt", "1", "0.95"));
    EXPECT_EQ(result.err, kThreePairs);
    EXPECT_EQ(result.status, 0);

    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ToolLaunch full(dir.path());
    full.stderr_path = "/dev/full";
    const RunResult failed = run_tolbrane({"-i", "data.txt", "-f", "/dev/stderr"}, full);
    EXPECT_EQ(failed.out, run_echo("2", "data.txt", "data.txt.mi", "/dev/stderr", "1", "0.95") +
                              "ERROR: problems with data writing! Check free space and permissions for /dev/stderr\n");
    EXPECT_EQ(failed.status, 255);
    EXPECT_EQ(read_file(dir.file("data.txt.mi")), kThreePairs);
}

// -i /dev/stdin names no folder for the results: their default names would
// be new files on the device file system (for root; others cannot write
// there), so they go to standard output.
TEST(ResultTargets, NoDefaultResultIsCreatedInDev)
{
    if (!file_exists("/dev/stdin")) GTEST_SKIP() << "no /dev/stdin here";
    const bool existed[2] = {file_exists("/dev/stdin.mi"), file_exists("/dev/stdin.flt")};
    ScratchDir dir;
    ToolLaunch options(dir.path());
    options.stdin_text = read_file(data_file("three_genes.txt"));
    const RunResult result = run_tolbrane({"-i", "/dev/stdin"}, options);
    EXPECT_EQ(result.out, default_run_echo("/dev/stdin") + kThreePairs + three_genes_filtered());
    EXPECT_EQ(result.err,
              "tolbrane: cannot write /dev/stdin.mi: a default result name is not created in /dev (give -o to name "
              "the file); writing to standard output instead\n"
              "tolbrane: cannot write /dev/stdin.flt: a default result name is not created in /dev (give -f to name "
              "the file); writing to standard output instead\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(file_exists("/dev/stdin.mi"), existed[0]);
    EXPECT_EQ(file_exists("/dev/stdin.flt"), existed[1]);

    // Named with -o and -f, the results go where they are named.
    const RunResult named =
        run_tolbrane({"-i", "/dev/stdin", "-o", dir.file("t.mi"), "-f", dir.file("t.flt")}, options);
    EXPECT_EQ(named.err, "");
    EXPECT_EQ(read_file(dir.file("t.mi")), kThreePairs);
}

// A path just short of the system's limit, whose temporary name beside it
// would pass the limit.
TEST(ResultTargets, APathNearTheLengthLimitIsWrittenInPlace)
{
    ScratchDir dir;
    dir.write("data.txt", read_file(data_file("three_genes.txt")));
    std::string folder = dir.path();
    const size_t total = 4088;
    while (folder.size() + 1 + 200 + 1 + 20 < total) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder.size();
    }
    const std::string pairs = folder + "/" + std::string(total - folder.size() - 1, 'p');
    ASSERT_EQ(pairs.size(), total);
    const RunResult result = run_tolbrane({"-i", "data.txt", "-o", pairs}, ToolLaunch(dir.path()));
    EXPECT_EQ(result.out, run_echo("2", "data.txt", pairs, "data.txt.flt", "1", "0.95"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(pairs), kThreePairs);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{std::string(total - folder.size() - 1, 'p')});
}

TEST(ResultTargets, ALinkedResultStaysALink)
{
    ScratchDir dir;
    dir.write("data.txt", read_file(data_file("three_genes.txt")));
    dir.write("kept.mi", "old\n");
    ASSERT_EQ(symlink("kept.mi", dir.file("data.txt.mi").c_str()), 0);
    EXPECT_EQ(run_tolbrane({"-i", "data.txt"}, ToolLaunch(dir.path())).status, 0);
    struct stat info;
    ASSERT_EQ(lstat(dir.file("data.txt.mi").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file(dir.file("kept.mi")), kPairsHeader + "g1            \tg2            \t100\n");
}

TEST(FailedWrites, EveryFailedFileIsNamed)
{
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ScratchDir dir;
    dir.write("data.txt", read_file(data_file("three_genes.txt")));
    const RunResult result =
        run_tolbrane({"-i", "data.txt", "-o", "/dev/full", "-f", "/dev/full"}, ToolLaunch(dir.path()));
    EXPECT_EQ(result.out, run_echo("2", "data.txt", "/dev/full", "/dev/full", "1", "0.95") +
                              "ERROR: problems with data writing! Check free space and permissions for /dev/full\n"
                              "ERROR: problems with data writing! Check free space and permissions for /dev/full\n");
    // Each with the system's reason.
    EXPECT_EQ(result.err, "tolbrane: cannot write /dev/full: No space left on device\n"
                          "tolbrane: cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.txt"});
}

TEST(FailedWrites, AFullDiskLeavesTheOldResultsAndNoTemporaryFile)
{
    ScratchDir dir;
    dir.write("data.txt", read_file(data_file("three_genes.txt")));
    dir.write("data.txt.mi", "old pairs\n");
    dir.write("data.txt.flt", "old table\n");
    // Writes past 40 bytes fail with EFBIG, as on a full disk.
    ToolLaunch options(dir.path());
    options.limits = {{RLIMIT_FSIZE, 40}};
    const RunResult result = run_tolbrane({"-i", "data.txt"}, options);
    EXPECT_EQ(result.out, default_run_echo("data.txt") +
                              "ERROR: problems with data writing! Check free space and permissions for data.txt.mi\n"
                              "ERROR: problems with data writing! Check free space and permissions for data.txt.flt\n");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(read_file(dir.file("data.txt.mi")), "old pairs\n");
    EXPECT_EQ(read_file(dir.file("data.txt.flt")), "old table\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"data.txt", "data.txt.flt", "data.txt.mi"}));
}

// Waits for the temporary pair list to appear in the watched folder, then
// sends the signal.
void interrupt_when_writing_starts(int watch, pid_t child, int signal_number)
{
    char events[4096] __attribute__((aligned(alignof(inotify_event))));
    pollfd ready{watch, POLLIN, 0};
    while (poll(&ready, 1, 120000) == 1) {
        const ssize_t got = read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && std::string(event->name).rfind(".data.txt.mi.tmp-", 0) == 0) {
                kill(child, signal_number);
                return;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

class InterruptedWrite : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedWrite, LeavesTheOldResultsAndNoTemporaryFile)
{
    const int signal_number = GetParam();
    ScratchDir dir;
    // 79,800 linked pairs with 100-character IDs: a pair list of about 16 MB.
    dir.write("data.txt", linked_table(400, 100));
    bool interrupted = false;
    // A run that finishes before the signal lands proves nothing; try again.
    for (int attempt = 0; attempt < 3 && !interrupted; ++attempt) {
        dir.write("data.txt.mi", "old pairs\n");
        dir.write("data.txt.flt", "old table\n");
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
        ToolLaunch options(dir.path());
        options.while_running = [&](pid_t child) { interrupt_when_writing_starts(watch, child, signal_number); };
        const RunResult result = run_tolbrane({"-i", "data.txt"}, options);
        close(watch);
        if (result.status == 0) continue;
        interrupted = true;
        EXPECT_EQ(result.status, 128 + signal_number);
        EXPECT_EQ(result.out, default_run_echo("data.txt"));
        EXPECT_EQ(read_file(dir.file("data.txt.mi")), "old pairs\n");
        EXPECT_EQ(read_file(dir.file("data.txt.flt")), "old table\n");
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"data.txt", "data.txt.flt", "data.txt.mi"}));
    }
    EXPECT_TRUE(interrupted) << "every run finished before the signal arrived";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedWrite, ::testing::Values(SIGINT, SIGTERM));

// The run holds no n x n matrix: 12,000 genes, whose matrix alone would take
// 144 MB, are scored in 64 MB of address space, with the same results.
TEST(TooLittleMemory, NoMatrixIsHeld)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
    ScratchDir dir;
    std::string text = "ID\tName";
    for (int s = 0; s < 20; ++s) text += joined("\tS", std::to_string(s));
    text += "\n";
    // Every 120th gene varies, in one of ten patterns; the rest are constant.
    for (uint32_t g = 0; g < 12000; ++g) {
        text += joined("g", std::to_string(g), "\tn");
        for (uint32_t s = 0; s < 20; ++s)
            text += g % 120 == 0 ? joined("\t", std::to_string(1 + (g / 120 % 10 * 7 + s * s) % 6)) : "\t3";
        text += "\n";
    }
    dir.write("data.txt", text);
    const RunResult free_run = run_tolbrane({"-i", "data.txt", "-o", "free.mi", "-f", "free.flt"}, ToolLaunch(dir.path()));
    ASSERT_EQ(free_run.status, 0);
    ToolLaunch options(dir.path());
    options.limits = {{RLIMIT_AS, 64u << 20}};
    const RunResult result = run_tolbrane({"-i", "data.txt"}, options);
    EXPECT_EQ(result.out, default_run_echo("data.txt"));
    EXPECT_EQ(result.status, 0);
    const std::string pairs = read_file(dir.file("free.mi"));
    EXPECT_GT(std::count(pairs.begin(), pairs.end(), '\n'), 100);
    EXPECT_EQ(read_file(dir.file("data.txt.mi")), pairs);
    EXPECT_EQ(read_file(dir.file("data.txt.flt")), read_file(dir.file("free.flt")));
}

// What scoring would allocate is weighed before anything is written: the
// table loads in the address space left, the scoring would not.
TEST(TooLittleMemory, AScoringBeyondTheLimitIsRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
    ScratchDir dir;
    std::string text = "ID\tName\tA\n";
    for (uint32_t g = 0; g < 400000; ++g) text += joined("g", std::to_string(g), "\tn\t1\n");
    dir.write("data.txt", text);
    ToolLaunch options(dir.path());
    options.limits = {{RLIMIT_AS, 160u << 20}};
    // Many threads, each with its rows of scratch and links in waiting.
    const RunResult result = run_tolbrane({"-i", "data.txt", "-t", "64"}, options);
    EXPECT_EQ(result.out,
              run_echo("64", "data.txt", "data.txt.mi", "data.txt.flt", "1", "0.95") +
                  "ERROR: not enough memory for 400000 genes\n");
    EXPECT_THAT(result.err, ::testing::MatchesRegex("tolbrane: the scoring would allocate [0-9]+ MB, and [0-9]+ MB are "
                                                    "left \\(the physical memory, or an address-space limit\\)\n"));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.txt"});
}

}  // namespace
