// The 10x matrix read on several threads loads what one thread loads: the
// same table and notes from matrices of many batches in any order, and the
// same reason, word for word, for a matrix that cannot be loaded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "table/tenx/mtx_matrix.h"
#include "table/tenx/tenx_reader.h"
#include "tenx_fixture.h"

namespace {

struct ThreadedLoad {
    bool read;
    SparseTable table;
    LoadFailure failure;
    std::vector<std::string> notes;
};

ThreadedLoad load_on(const std::string& path, int32_t threads, uint64_t kept_entries_most = kMtxKeptEntriesMost)
{
    ThreadedLoad loaded;
    loaded.read =
        read_10x_files(path.c_str(), &loaded.table, &loaded.failure, &loaded.notes, threads, kept_entries_most);
    return loaded;
}

// Matrices of this size are read once, their entries kept from the first
// pass; with no entries kept they are read twice, as large ones are.
constexpr uint64_t kReadTwice = 0;

void expect_same_load(const ThreadedLoad& got, const ThreadedLoad& alone, const std::string& what)
{
    EXPECT_EQ(got.read, alone.read) << what;
    EXPECT_EQ(got.failure.message, alone.failure.message) << what;
    EXPECT_EQ(got.failure.status, alone.failure.status) << what;
    EXPECT_EQ(got.failure.line, alone.failure.line) << what;
    EXPECT_EQ(got.notes, alone.notes) << what;
    expect_same_table(got.table, alone.table, what);
}

constexpr uint32_t kGenes = 300;
constexpr uint32_t kCells = 3000;

// Entry lines of a few megabytes (several of the reader's batches): counts,
// decimals, blank lines here and there and, far into the file, values beyond
// the float range.
std::vector<std::string> entry_lines(uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    for (uint32_t c = 1; c <= kCells; ++c)
        for (uint32_t g = 1; g <= kGenes; ++g) {
            if (g == 5 || (g != 6 && random() % 100 >= (g % 40) * 2 + 1)) continue;
            std::string value = std::to_string(random() % 30);
            if (g % 7 == 0) value += ".5";
            if (c > kCells / 2 && random() % 20000 == 0) value = random() % 2 ? "1e40" : "-2e-50";
            lines.push_back(std::to_string(g) + (g % 11 == 0 ? "\t" : " ") + std::to_string(c) + " " + value);
        }
    return lines;
}

std::string matrix_of(const std::vector<std::string>& lines, uint64_t listed, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string text = "%%MatrixMarket matrix coordinate real general\n% tests\n" + std::to_string(kGenes) + " " +
                       std::to_string(kCells) + " " + std::to_string(listed) + "\n";
    for (const std::string& line : lines) {
        text += line + (random() % 5 == 0 ? "\r\n" : "\n");
        if (random() % 3000 == 0) text += " \t\n";
    }
    return text;
}

TEST(TenxThreaded, TablesAndNotesAreThoseOfOneThread)
{
    const std::vector<std::string> lines = entry_lines(3);
    std::vector<std::string> shuffled = lines;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(4));
    for (const auto& [what, order] : {std::pair{"column-major", lines}, {"shuffled", shuffled}})
        for (const bool gz : {false, true}) {
            ScratchDir dir;
            std::string matrix = matrix_of(order, order.size(), 9);
            ASSERT_GT(matrix.size(), size_t{3} << 20);
            if (gz) matrix.pop_back();  // the last line without its LF
            write_plain_directory(dir, kGenes, kCells, matrix, gz);
            const ThreadedLoad alone = load_on(dir.path(), 1);
            ASSERT_TRUE(alone.read) << alone.failure.message;
            ASSERT_EQ(alone.notes.size(), 1u);
            for (const int threads : {2, 3})
                for (const uint64_t kept : {kMtxKeptEntriesMost, kReadTwice})
                    expect_same_load(load_on(dir.path(), threads, kept), alone, what);
        }
}

TEST(TenxThreaded, ReasonsAreThoseOfOneThread)
{
    const std::vector<std::string> lines = entry_lines(5);
    const size_t late = lines.size() * 3 / 4;
    const auto with = [&](size_t at, const std::string& line) {
        std::vector<std::string> changed = lines;
        changed.insert(changed.begin() + static_cast<ptrdiff_t>(at), line);
        return changed;
    };
    std::vector<std::string> swapped = lines;  // out of order, then a repeat apart
    std::swap(swapped[late], swapped[late + 40]);
    swapped.push_back(lines[late + 1]);
    struct Case {
        std::string what;
        std::vector<std::string> lines;
        uint64_t listed;
    };
    const std::vector<Case> cases{
        {"not an entry", with(late, "7 8"), lines.size() + 1},
        {"a value that is no number", with(late, "7 8 x1"), lines.size() + 1},
        {"row out of range", with(late, "301 8 1"), lines.size() + 1},
        {"column out of range", with(late, "3 0 1"), lines.size() + 1},
        {"more entries than listed", lines, lines.size() - 1},
        {"fewer entries than listed", lines, lines.size() + 2},
        {"a repeat right after", with(late, lines[late - 1]), lines.size() + 1},
        {"a repeat apart", swapped, swapped.size()},
        {"out of order alone", {swapped.begin(), swapped.end() - 1}, swapped.size() - 1},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_plain_directory(dir, kGenes, kCells, matrix_of(c.lines, c.listed, 2));
        const ThreadedLoad alone = load_on(dir.path(), 1);
        EXPECT_EQ(alone.read, c.what == "out of order alone") << c.what << ": " << alone.failure.message;
        for (const uint64_t kept : {kMtxKeptEntriesMost, kReadTwice})
            expect_same_load(load_on(dir.path(), 2, kept), alone, c.what);
    }
}

TEST(TenxThreaded, AFileChangedBetweenThePassesLoadsNothing)
{
    const std::string text = matrix_of(entry_lines(7), entry_lines(7).size(), 1);
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> changes{
        {"the same text written again later",
         [&](const std::string& path) {
             write_file(path, text);
             const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 5, 0}};
             ::utimensat(AT_FDCWD, path.c_str(), later, 0);
         }},
        {"an entry moved to another gene", [&](const std::string& path) {
             std::string changed = text;
             changed[changed.rfind("\n6 ") + 1] = '5';
             write_file(path, changed);
         }}};
    for (const auto& [what, change] : changes)
        for (const uint64_t kept : {kMtxKeptEntriesMost, kReadTwice}) {
            ScratchDir dir;
            const std::string path = dir.write("matrix.mtx", text);
            SparseTable table;
            LoadFailure failure;
            const auto later = [&] {
                ::usleep(20000);
                change(path);
            };
            EXPECT_FALSE(read_mtx_entries(path, MtxShape{kGenes, kCells, "f", "b"}, &table, &failure, later, nullptr, 2,
                                          kept))
                << what;
            EXPECT_EQ(failure.message, path + " changed while it was read; nothing was loaded") << what;
        }
}

}  // namespace
