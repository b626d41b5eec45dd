// gzip-compressed tables: read exactly like the plain text, known by their
// first two bytes; truncated or corrupt data load nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/table_load.h"
#include "table_snapshot.h"
#include "test_support.h"

namespace {

std::string with_crlf(const std::string& text)
{
    std::string crlf;
    for (char ch : text) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    return crlf;
}

std::string sample_table()
{
    std::string text = "note\tbefore the header\t1\n";
    text += "ID\tName\tS1\tS2\tS3\tS4\n";
    for (int g = 0; g < 3000; ++g) {
        text.append("G").append(std::to_string(g)).append("\tgene ").append(std::to_string(g % 97));
        for (int k = 0; k < 4; ++k)
            text.append(g % 31 == k ? "\tNA" : "\t").append(std::to_string((g * 37 + k * 11) % 1600 / 100.0));
        text += '\n';
    }
    return text;
}

// The text cut into members at the given offsets, one gzip member each.
std::string gzip_members(const std::string& text, const std::vector<size_t>& cuts)
{
    std::string packed;
    size_t from = 0;
    for (size_t cut : cuts) {
        packed += gzip_member(text.substr(from, cut - from));
        from = cut;
    }
    return packed + gzip_member(text.substr(from));
}

LoadedSnapshot load_bytes(const std::string& bytes, size_t block = LoadTuning{}.block_size)
{
    ScratchDir dir;
    const std::string path = dir.write("table.txt.gz", bytes);
    LoadTuning tuning;
    tuning.block_size = block;
    return load_snapshot(path, tuning);
}

TEST(CompressedInput, ReadsLikeThePlainTable)
{
    const std::string text = sample_table();
    const TableSnapshot plain = load_bytes(text).snapshot;
    ASSERT_EQ(plain.result, 3001);
    const size_t header_end = text.find('\n', text.find("ID\t")) + 1;
    const std::string crlf = with_crlf(text);
    const std::vector<std::pair<std::string, std::string>> forms{
        {"level 1", gzip_member(text, 1)},
        {"level 9", gzip_member(text, 9)},
        {"CR LF", gzip_member(crlf)},
        {"members at line ends", gzip_members(text, {header_end, text.find('\n', text.size() / 2) + 1})},
        {"members cut mid-line", gzip_members(text, {1, 5, header_end - 3, text.size() / 3, text.size() - 2})},
        {"CR LF members cut between CR and LF", gzip_members(crlf, {crlf.find('\n'), crlf.rfind('\n')})},
        {"bgzip-like", gzip_member(text.substr(0, 65280), 6, std::string("BC\x02\x00\x00\x00", 6)) +
                           gzip_member(text.substr(65280), 6, std::string("BC\x02\x00\x00\x00", 6)) +
                           gzip_member("", 6, std::string("BC\x02\x00\x00\x00", 6))},
        {"empty members around", gzip_member("") + gzip_member(text) + gzip_member("")},
    };
    for (const auto& [what, bytes] : forms) {
        EXPECT_EQ(load_bytes(bytes).snapshot, plain) << what;
        EXPECT_EQ(load_bytes(bytes, 1000).snapshot, plain) << what << ", small blocks";
    }
}

TEST(CompressedInput, IsKnownByItsFirstBytesNotItsName)
{
    ScratchDir dir;
    const std::string text = "ID\tName\tS1\ng\tn\t2.5\n";
    const TableSnapshot plain = read_snapshot(dir.write("plain.gz", text));
    EXPECT_EQ(plain.result, 1);
    EXPECT_EQ(read_snapshot(dir.write("packed.txt", gzip_member(text))), plain);
    // A lone first magic byte is text: a data line without a header.
    EXPECT_EQ(read_snapshot(dir.write("one.txt", "\x1f")).result, -97);
}

void expect_corrupt(const std::string& bytes, const std::string& what)
{
    const LoadedSnapshot loaded = load_bytes(bytes);
    EXPECT_EQ(loaded.snapshot.result, -98) << what;
    EXPECT_FALSE(loaded.snapshot.loaded) << what;
    EXPECT_EQ(loaded.report._failure, kReadCorrupt) << what;
}

TEST(CompressedInput, TruncatedDataLoadNothing)
{
    const std::string text = "ID\tName\tS1\tS2\na\tA\t1\t2\nb\tB\t3\t4\nc\tC\t5\t6\n";
    const std::string packed = gzip_member(text);
    for (size_t length = 2; length < packed.size(); ++length)
        expect_corrupt(packed.substr(0, length), "cut to " + std::to_string(length) + " bytes");
    const std::string two = gzip_member(text) + gzip_member(text);
    expect_corrupt(two.substr(0, two.size() - 1), "second member cut");
}

TEST(CompressedInput, CorruptDataLoadNothing)
{
    const std::string text = "ID\tName\tS1\tS2\na\tA\t1\t2\nb\tB\t3\t4\nc\tC\t5\t6\n";
    const std::string packed = gzip_member(text);
    const TableSnapshot intact = load_bytes(packed).snapshot;
    ASSERT_EQ(intact.result, 3);
    // Past the fixed header (whose time stamp is not checked), a changed bit
    // fails the load, unless it is padding after the last code: never a
    // different table.
    int failed = 0;
    for (size_t at = 10; at < packed.size(); ++at) {
        for (unsigned char flip : {0x01, 0x80, 0xff}) {
            std::string bad = packed;
            bad[at] = static_cast<char>(bad[at] ^ flip);
            const LoadedSnapshot loaded = load_bytes(bad);
            if (loaded.snapshot == intact) continue;
            ++failed;
            EXPECT_EQ(loaded.snapshot.result, -98) << at << " ^ " << int{flip};
            EXPECT_FALSE(loaded.snapshot.loaded) << at << " ^ " << int{flip};
            EXPECT_EQ(loaded.report._failure, kReadCorrupt) << at << " ^ " << int{flip};
        }
    }
    EXPECT_GT(failed, 3 * static_cast<int>(packed.size() - 10) - 4);
    expect_corrupt(packed + "trailing text", "text after the last member");
    expect_corrupt(packed + std::string(8, '\0'), "zeros after the last member");
    std::string second = gzip_member(sample_table());
    second[second.size() / 2] ^= 0x40;
    expect_corrupt(gzip_member(sample_table()) + second, "a good member, then a bad one");
}

// The tool on a compressed table writes the same files as on the plain one.
TEST(CompressedInput, TheToolWritesTheSameFiles)
{
    ScratchDir dir;
    const std::string text = read_file(data_file("graded.txt"));
    dir.write("plain.txt", text);
    dir.write("packed.txt", gzip_members(text, {text.size() / 2}));
    const RunResult plain = run_tolbrane({"-i", "plain.txt", "-o", "plain.mi", "-f", "plain.flt"}, dir.path());
    const RunResult packed = run_tolbrane({"-i", "packed.txt", "-o", "packed.mi", "-f", "packed.flt"}, dir.path());
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(packed.status, 0);
    EXPECT_NE(read_file(dir.file("plain.flt")).find('\n'), std::string::npos);
    EXPECT_EQ(read_file(dir.file("packed.mi")), read_file(dir.file("plain.mi")));
    EXPECT_EQ(read_file(dir.file("packed.flt")), read_file(dir.file("plain.flt")));

    std::string cut = gzip_member(text);
    dir.write("cut.txt", cut.substr(0, cut.size() - 9));
    const RunResult failed = run_tolbrane({"-i", "cut.txt"}, dir.path());
    EXPECT_EQ(failed.status, 255);
    const std::string error = "ERROR: problems with data loading! Check consistency of cut.txt\n";
    ASSERT_GE(failed.out.size(), error.size());
    EXPECT_EQ(failed.out.substr(failed.out.size() - error.size()), error);
    EXPECT_FALSE(file_exists(dir.file("cut.txt.mi")));
    EXPECT_FALSE(file_exists(dir.file("cut.txt.flt")));
}

}  // namespace
