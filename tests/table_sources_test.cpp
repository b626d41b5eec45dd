// The reader on every kind of input: block sizes smaller than a line, pipes,
// FIFOs and devices read once, and files that change between the passes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "table/table_load.h"
#include "table_snapshot.h"
#include "test_support.h"

namespace {

// Every rule the reader has, and a line longer than the small blocks below.
std::string awkward_table()
{
    std::string text = "early\tE\t1\t2\t3\n";
    text += "ID\tName\n";
    text += "\r\n  \t\n";
    text += "ID\tName\tday/1\tS2\tS3\r\n";
    text += "g1\tgene one\t1.5\tNA\t-2e3\n";
    text += "g2\t\t\t7\t\n";
    text += "alone\n";
    text += std::string("g3\tn\t4\0x\t5\n", 11);
    text += "g4\tlong";
    for (int k = 0; k < 300; ++k) text.append("\t").append(std::to_string(k)).append(".25");
    text += "\n\t shifted\t1,5\t2\t3 \r\n";
    text += "last\tL\t0.1\t0.2\t0.3";
    return text;
}

// Writes bytes into a pipe from another thread while the reader reads its
// other end through /dev/fd.
TableSnapshot snapshot_through_pipe(const std::string& bytes)
{
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::thread writer([&] {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = write(ends[1], bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) break;
            done += static_cast<size_t>(wrote);
        }
        close(ends[1]);
    });
    const TableSnapshot snapshot = read_snapshot("/dev/fd/" + std::to_string(ends[0]));
    close(ends[0]);
    writer.join();
    return snapshot;
}

TableSnapshot snapshot_through_fifo(const std::string& bytes)
{
    ScratchDir dir;
    const std::string path = dir.file("table.fifo");
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    std::thread writer([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        for (size_t done = 0; fd >= 0 && done < bytes.size();) {
            const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) break;
            done += static_cast<size_t>(wrote);
        }
        if (fd >= 0) close(fd);
    });
    const TableSnapshot snapshot = read_snapshot(path);
    writer.join();
    return snapshot;
}

// A table larger than the first block and the first in-memory copy.
std::string large_table()
{
    std::string text = "ID\tName";
    for (int k = 0; k < 40; ++k) text.append("\tS").append(std::to_string(k));
    text += '\n';
    for (int g = 0; g < 12000; ++g) {
        text.append("G").append(std::to_string(g)).append("\tname");
        for (int k = 0; k < 40; ++k)
            text.append("\t").append(std::to_string((g * 7 + k * 13) % 1700)).append(".").append(std::to_string(k % 10));
        text += '\n';
    }
    return text;
}

TEST(TableSources, TheAwkwardTableReadsAsExpected)
{
    ScratchDir dir;
    const TableSnapshot s = read_snapshot(dir.write("t.txt", awkward_table()));
    ASSERT_EQ(s.result, 8) << s;
    ASSERT_EQ(s.genes.size(), 8u);
    EXPECT_EQ(s.colnames, (std::vector<std::string>{"day_1", "S2", "S3"}));
    EXPECT_EQ(s.genes[0].id, "early");
    EXPECT_EQ(s.genes[2].name, "");
    EXPECT_EQ(s.genes[4].id, "g3");
    EXPECT_EQ(s.genes[4].mask, (std::vector<uint8_t>{1, 0, 0}));  // cut at the NUL byte
    EXPECT_EQ(s.genes[5].npresent, 3u);
    EXPECT_EQ(s.genes[6].id, "shifted");
    EXPECT_EQ(s.genes[7].id, "last");
}

TEST(TableSources, BlocksSmallerThanALineGiveTheSameTable)
{
    ScratchDir dir;
    for (const std::string& text : {awkward_table(), large_table()}) {
        const std::string path = dir.write("t.txt", text);
        const TableSnapshot whole = read_snapshot(path);
        for (size_t block : {1, 2, 3, 7, 8, 63, 64, 65, 1000, 4096}) {
            LoadTuning tuning;
            tuning.block_size = block;
            EXPECT_EQ(load_snapshot(path, tuning).snapshot, whole) << "block " << block;
            if (text.size() > 100000 && block < 1000) break;  // the large table only needs a few
        }
    }
}

TEST(TableSources, PipesFifosAndFilesGiveTheSameTable)
{
    ScratchDir dir;
    for (const std::string& text : {awkward_table(), large_table()}) {
        const TableSnapshot from_file = read_snapshot(dir.write("t.txt", text));
        ASSERT_TRUE(from_file.loaded);
        EXPECT_EQ(snapshot_through_pipe(text), from_file);
        EXPECT_EQ(snapshot_through_fifo(text), from_file);
    }
}

TEST(TableSources, AnEmptyDeviceHasNoDataLines)
{
    GeneTable table = nullptr;
    ReadReport report;
    EXPECT_EQ(read_table_report("/dev/null", &table, &report), -98);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(report._failure, kReadNoDataLines);
}

// Rewrites the file in place with `text` and gives it back the modification
// time it had, so that only its size or its lines tell the change.
void rewrite_keeping_time(const std::string& path, const std::string& text)
{
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    write_file(path, text);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct ChangeCase {
    const char* what;
    std::function<void(const std::string& path)> change;
};

class ChangedBetweenPasses : public ::testing::TestWithParam<ChangeCase> {};

// 29 bytes: a header and three data lines.
const char kThreeLines[] = "ID\tName\tS1\na\tA\t1\nb\tB\t2\nc\tC\t3\n";

TEST_P(ChangedBetweenPasses, LoadNothing)
{
    const ChangeCase& c = GetParam();
    // On several threads the records are started where they are filled, and
    // those of a failed load are freed whichever were started.
    for (const uint32_t threads : {1u, 3u}) {
        ScratchDir dir;
        const std::string path = dir.write("t.txt", kThreeLines);
        LoadTuning tuning;
        tuning.threads = threads;
        tuning.between_passes = [&] { c.change(path); };
        GeneTable table = nullptr;
        ReadReport report;
        EXPECT_EQ(load_table(path.c_str(), &table, &report, tuning), -98) << threads;
        EXPECT_EQ(report._failure, kReadChanged) << threads;
        EXPECT_EQ(table, nullptr) << threads;
        EXPECT_EQ(read_failure_text(report, "t.txt"), "t.txt changed while it was read; nothing was loaded") << threads;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedBetweenPasses,
    ::testing::Values(
        ChangeCase{"emptied", [](const std::string& p) { write_file(p, ""); }},
        ChangeCase{"removed", [](const std::string& p) { unlink(p.c_str()); }},
        ChangeCase{"header only", [](const std::string& p) { write_file(p, "ID\tName\tS1\n"); }},
        ChangeCase{"a directory", [](const std::string& p) { unlink(p.c_str()); mkdir(p.c_str(), 0700); }},
        ChangeCase{"a FIFO", [](const std::string& p) { unlink(p.c_str()); mkfifo(p.c_str(), 0600); }},
        ChangeCase{"corrupt gzip",
                   [](const std::string& p) {
                       std::string packed = gzip_member("ID\tName\tS1\na\tA\t1\n");
                       packed[packed.size() - 6] ^= 0x55;
                       write_file(p, packed);
                   }},
        ChangeCase{"shortened", [](const std::string& p) { write_file(p, "ID\tName\tS1\na\tA\t1\n"); }},
        ChangeCase{"lengthened",
                   [](const std::string& p) { write_file(p, "ID\tName\tS1\na\t\t1\nb\t\t2\nc\t\t3\nd\t\t4\n"); }},
        // Sample names from the old file, values from the new one, if it loaded.
        ChangeCase{"replaced by another file of the same size",
                   [](const std::string& p) {
                       write_file(p + ".new", "ID\tName\tS9\nx\tX\t9\ny\tY\t8\nz\tZ\t7\n");
                       ASSERT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
                   }},
        ChangeCase{"same size, later time",
                   [](const std::string& p) {
                       write_file(p, "ID\tName\tS1\na\tA\t4\nb\tB\t5\nc\tC\t6\n");
                       struct stat info;
                       ASSERT_EQ(stat(p.c_str(), &info), 0);
                       timespec times[2] = {info.st_atim, info.st_mtim};
                       times[1].tv_sec += 1;
                       ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
                   }},
        // Neither size nor time tells these apart: the lines do.
        ChangeCase{"fewer data lines, same size and time",
                   [](const std::string& p) {
                       rewrite_keeping_time(p, "ID\tName\tS1\na\tA\t1\nb\tB\t2\n\n\n\n\n\n\n");
                   }},
        ChangeCase{"more data lines, same size and time",
                   [](const std::string& p) { rewrite_keeping_time(p, "ID\tName\tS1\na\t1\nb\t2\nc\t3\nd\t4\n\n\n"); }},
        ChangeCase{"header moved, same size and time",
                   [](const std::string& p) { rewrite_keeping_time(p, "a\tA\t1\nID\tName\tS1\nb\tB\t2\nc\tC\t3\n"); }},
        ChangeCase{"wider header, same size and time",
                   [](const std::string& p) { rewrite_keeping_time(p, "ID\tName\tS\t2\na\tA\t1\nb\tB\t2\nc\tC\t3"); }}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(ChangedBetweenPasses, AnUnchangedFileLoadsWithTheHookInPlace)
{
    ScratchDir dir;
    const std::string path = dir.write("t.txt", kThreeLines);
    LoadTuning tuning;
    bool called = false;
    tuning.between_passes = [&] { called = true; };
    GeneTable table = nullptr;
    ReadReport report;
    EXPECT_EQ(load_table(path.c_str(), &table, &report, tuning), 3);
    EXPECT_TRUE(called);
    EXPECT_EQ(report._failure, kReadOk);
    EXPECT_EQ(take_snapshot(3, table).genes.size(), 3u);
}

}  // namespace
