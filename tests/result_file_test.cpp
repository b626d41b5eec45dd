// Result files written whole or not at all, in-process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "results/result_file.h"
#include "test_support.h"

namespace {

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path)
{
    struct stat info;
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

bool write_result(const std::string& path, const std::string& text, bool complete = true)
{
    ResultFile file(path.c_str());
    std::fputs(text.c_str(), file.stream());
    return file.finish(complete);
}

TEST(ResultFile, NewFileGetsThePermissionsOfAPlainCreate)
{
    ScratchDir dir;
    const mode_t saved = umask(027);
    EXPECT_TRUE(write_result(dir.file("r.mi"), "new\n"));
    umask(saved);
    EXPECT_EQ(read_file(dir.file("r.mi")), "new\n");
    EXPECT_EQ(mode_of(dir.file("r.mi")) & 07777, 0640u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"r.mi"});
}

TEST(ResultFile, ReplacedFileKeepsItsPermissions)
{
    ScratchDir dir;
    const std::string path = dir.write("r.mi", "old\n");
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    EXPECT_TRUE(write_result(path, "new\n"));
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(mode_of(path) & 07777, 0604u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"r.mi"});
}

TEST(ResultFile, TheOldFileStaysUntilTheNewOneIsComplete)
{
    ScratchDir dir;
    const std::string path = dir.write("r.mi", "old\n");
    {
        ResultFile file(path.c_str());
        std::fputs("new\n", file.stream());
        std::fflush(file.stream());
        EXPECT_EQ(read_file(path), "old\n");
        const std::vector<std::string> names = names_in(dir.path());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0].rfind(".r.mi.tmp-", 0), 0u) << names[0];
        EXPECT_TRUE(file.finish(true));
    }
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"r.mi"});
}

TEST(ResultFile, TheLongestFileNameStillGetsATemporaryFile)
{
    ScratchDir dir;
    const std::string name(255, 'n');
    EXPECT_TRUE(write_result(dir.file(name), "new\n"));
    EXPECT_EQ(read_file(dir.file(name)), "new\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
}

TEST(ResultFile, AnIncompleteOrAbandonedFileLeavesTheOldOne)
{
    ScratchDir dir;
    const std::string path = dir.write("r.mi", "old\n");
    EXPECT_FALSE(write_result(path, "partial", false));
    {
        ResultFile abandoned(path.c_str());
        std::fputs("partial", abandoned.stream());
    }
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"r.mi"});
}

TEST(ResultFile, ALinkKeepsPointingAtTheReplacedFile)
{
    ScratchDir dir;
    const std::string target = dir.write("real.mi", "old\n");
    ASSERT_EQ(symlink("real.mi", dir.file("link.mi").c_str()), 0);
    ASSERT_EQ(symlink("link.mi", dir.file("chain.mi").c_str()), 0);
    ASSERT_EQ(symlink("missing.mi", dir.file("dangling.mi").c_str()), 0);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);

    EXPECT_TRUE(write_result(dir.file("chain.mi"), "new\n"));
    EXPECT_TRUE(write_result(dir.file("dangling.mi"), "created\n"));

    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("chain.mi"))));
    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("link.mi"))));
    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("dangling.mi"))));
    EXPECT_EQ(read_file(target), "new\n");
    EXPECT_EQ(mode_of(target) & 07777, 0600u);
    EXPECT_EQ(read_file(dir.file("missing.mi")), "created\n");
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"chain.mi", "dangling.mi", "link.mi", "missing.mi", "real.mi"}));
}

TEST(ResultFile, DevicesAreWrittenDirectlyAndNeverReplaced)
{
    EXPECT_TRUE(write_result("/dev/null", "gone\n"));
    EXPECT_TRUE(S_ISCHR(mode_of("/dev/null")));
    if (file_exists("/dev/full")) {
        EXPECT_FALSE(write_result("/dev/full", std::string(100000, 'x')));
        EXPECT_TRUE(S_ISCHR(mode_of("/dev/full")));
    }
}

TEST(ResultFile, AFifoIsWrittenDirectly)
{
    ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(fifo); });
    EXPECT_TRUE(write_result(fifo, "through the pipe\n"));
    reader.join();
    EXPECT_EQ(received, "through the pipe\n");
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"pipe"});
}

TEST(ResultFile, WhatCannotBeCreatedGoesToStandardOutput)
{
    ScratchDir dir;
    std::vector<std::string> paths{dir.file("absent/r.mi"), dir.path(), dir.path() + "/"};
    const std::string read_only = dir.write("read_only.mi", "old\n");
    ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
    if (access(read_only.c_str(), W_OK) != 0) paths.push_back(read_only);  // not when run as root
    for (const std::string& path : paths) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(write_result(path, "listing\n"));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "listing\n") << path;
        const std::string note = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(note.rfind("tolbrane: cannot write " + path + ": ", 0), 0u) << note;
        EXPECT_NE(note.find("; writing to standard output instead\n"), std::string::npos) << note;
    }
    EXPECT_EQ(read_file(read_only), "old\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"read_only.mi"});
}

// Made to throw, a result that cannot be created says why and writes and
// notes nothing.
TEST(ResultFile, WhatCannotBeCreatedThrowsWhenAsked)
{
    ScratchDir dir;
    const struct {
        std::string path;
        int error;
    } cases[] = {{dir.file("absent/r.mi"), ENOENT}, {dir.path(), EISDIR}, {dir.path() + "/", EISDIR}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        try {
            ResultFile file(c.path.c_str(), Unwritable::kThrow);
            ADD_FAILURE() << c.path << " was opened";
        } catch (const UnwritableResult& unwritable) {
            EXPECT_EQ(unwritable.path(), c.path);
            EXPECT_EQ(unwritable.error(), c.error) << c.path;
            EXPECT_EQ(std::string(unwritable.what()), "cannot write " + c.path + ": " + std::strerror(c.error));
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    const std::string derived = "/dev/tolbrane-result-throw-test.mi";
    mark_derived_result_path(derived.c_str(), "-o");
    try {
        ResultFile file(derived.c_str(), Unwritable::kThrow);
        ADD_FAILURE() << derived << " was opened";
    } catch (const UnwritableResult& unwritable) {
        EXPECT_EQ(unwritable.error(), 0);
        EXPECT_EQ(std::string(unwritable.what()),
                  "cannot write " + derived + ": a default result name is not created in /dev (give -o to name the file)");
    }
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// Names derived from the input path (-i /dev/stdin, -i /proc/self/fd/0) are
// not made into files there; named ones in /dev/shm, a file system of its
// own, are.
TEST(ResultFile, DerivedNamesAreNotCreatedInDevOrProc)
{
    const struct {
        std::string path, folder, option;
    } cases[] = {{"/dev/tolbrane-result-test.mi", "/dev", "-o"}, {"/proc/self/fd/0.flt", "/proc", "-f"}};
    for (const auto& c : cases) {
        mark_derived_result_path(c.path.c_str(), c.option.c_str());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(write_result(c.path, "listing\n"));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "listing\n") << c.path;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "tolbrane: cannot write " + c.path + ": a default result name is not created in " + c.folder +
                      " (give " + c.option + " to name the file); writing to standard output instead\n");
        EXPECT_FALSE(file_exists(c.path));
    }
    struct stat shm, dev;
    if (stat("/dev/shm", &shm) != 0 || stat("/dev", &dev) != 0 || shm.st_dev == dev.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm of its own here";
    const std::string path = "/dev/shm/tolbrane-result-test-" + std::to_string(getpid()) + ".mi";
    mark_derived_result_path(path.c_str(), "-o");
    EXPECT_TRUE(write_result(path, "in shared memory\n"));
    EXPECT_EQ(read_file(path), "in shared memory\n");
    unlink(path.c_str());
}

}  // namespace
