#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "references/reader_references.h"
#include "table/tab_finder.h"

namespace {

// Lines of every length up to a few chunks, tabs at random places among
// bytes that share bits with a tab (0x89, 0x49, 0x08, 0x0b), followed by
// read-ahead that is full of tabs which must not be counted.
TEST(TabFinder, FindsAndCountsWhatTheBytewiseScanFinds)
{
    std::mt19937 random(99);
    const char noise[] = {'\t', 'a', '\x89', '\x49', '\x08', '\x0b', '\0', '\xff', '1', '.'};
    for (size_t length = 0; length <= 200; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::string line(length, 'x');
            for (char& ch : line) ch = noise[random() % sizeof noise];
            line.append(kTabReadAhead, '\t');
            const char* const line_end = line.data() + length;
            ASSERT_EQ(count_tabs(line.data(), line_end),
                      static_cast<size_t>(std::count(line_end - length, line_end, '\t'))) << length;
            for (size_t max : {size_t{0}, size_t{1}, size_t{3}, size_t{8}, size_t{9}, length, length + 1}) {
                std::vector<const char*> fast(max + kTabSlack), plain(max + kTabSlack);
                const char* end = line.data() + length;
                const size_t found = find_tabs(line.data(), end, fast.data(), max);
                ASSERT_EQ(found, find_tabs_bytewise(line.data(), end, plain.data(), max)) << length << " " << max;
                for (size_t k = 0; k < found; ++k) ASSERT_EQ(fast[k], plain[k]) << length << " " << max << " " << k;
            }
        }
    }
}

TEST(TabFinder, WordAndSse2BitsAgree)
{
    std::mt19937 random(5);
    std::string chunk(64, ' ');
    for (int round = 0; round < 20000; ++round) {
        for (char& ch : chunk) ch = static_cast<char>(random() % 4 == 0 ? '\t' : random());
        uint64_t expected = 0;
        for (unsigned k = 0; k < 64; ++k) expected |= uint64_t{chunk[k] == '\t'} << k;
        ASSERT_EQ(tab_bits_words(chunk.data()), expected);
        ASSERT_EQ(tab_bits_sse2(chunk.data()), expected);
    }
}

}  // namespace
