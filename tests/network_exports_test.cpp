#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "network/export_text.h"
#include "network/graphml_writer.h"
#include "network/node_table_writer.h"
#include "splitmix_random.h"

namespace {

// What a writer put into a stream, and whether it said it succeeded.
std::string written(const std::function<bool(std::FILE*)>& write)
{
    std::FILE* stream = std::tmpfile();
    EXPECT_NE(stream, nullptr);
    EXPECT_TRUE(write(stream));
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) text.append(buffer, got);
    std::fclose(stream);
    return text;
}

// Whether a writer reports a full disk.
bool fails_on_full_disk(const std::function<bool(std::FILE*)>& write)
{
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) return true;  // no such device here: nothing to show
    const bool ok = write(full);
    std::fclose(full);
    return !ok;
}

std::string xml(std::string_view text)
{
    std::string out;
    append_xml_text(out, text);
    return out;
}

using namespace std::string_view_literals;

TEST(ExportText, XmlTextEscapesMarkupAndReplacesWhatXmlCannotCarry)
{
    const std::string_view replacement = "\xEF\xBF\xBD";
    const struct {
        std::string_view raw;
        std::string expected;
    } cases[] = {
        {"plain ID_1.2-x", "plain ID_1.2-x"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"]]>", "]]&gt;"},
        {"tab\tline\ncr\r", "tab&#9;line&#10;cr&#13;"},
        {"nul\0bell\x07" "del\x7F"sv, "nul" + std::string(replacement) + "bell" + std::string(replacement) + "del" +
                                         std::string(replacement)},
        {"caf\xC3\xA9 \xE5\x9F\xBA \xF0\x9F\xA7\xAC \xF4\x8F\xBF\xBD",
         "caf\xC3\xA9 \xE5\x9F\xBA \xF0\x9F\xA7\xAC \xF4\x8F\xBF\xBD"},
        // Each maximal ill-formed subpart is one replacement character.
        {"\xFF", std::string(replacement)},
        {"\xC0\xAF", std::string(replacement) + std::string(replacement)},      // overlong lead
        {"\xE2\x82", std::string(replacement)},                                 // cut short
        {"\xE2\x82x", std::string(replacement) + "x"},
        {"\xED\xA0\x80", std::string(replacement) + std::string(replacement) + std::string(replacement)},  // surrogate
        {"\xF4\x90\x80\x80", std::string(replacement) + std::string(replacement) + std::string(replacement) +
                                 std::string(replacement)},  // beyond U+10FFFF
        {"\xC2\x85\xC2\xA0", std::string(replacement) + "\xC2\xA0"},            // C1 control, no-break space
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", std::string(replacement) + std::string(replacement) +
                                                     std::string(replacement)},  // noncharacters
    };
    for (const auto& c : cases) EXPECT_EQ(xml(c.raw), c.expected) << c.expected;
}

TEST(ExportText, ShortenUtf8CountsCharactersAndNeverSplitsOne)
{
    const struct {
        std::string_view text;
        size_t characters;
        std::string_view kept;
        bool cut;
    } cases[] = {
        {"abc", 3, "abc", false},          {"abcd", 3, "abc", true},
        {"h\xC3\xA9llo", 2, "h\xC3\xA9", true}, {"\xF0\x9F\xA7\xAC!", 1, "\xF0\x9F\xA7\xAC", true},
        {"\xFF\xFE" "ab", 2, "\xFF\xFE", true}, {"", 0, "", false},
    };
    for (const auto& c : cases) {
        bool cut = !c.cut;
        EXPECT_EQ(shorten_utf8(c.text, c.characters, cut), c.kept);
        EXPECT_EQ(cut, c.cut);
    }
}

TEST(ExportText, NumbersReadBackExactlyAndSpecialsHaveNames)
{
    Random random(5);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::ldexp(random.uniform(-1, 1), int(random.next() % 2000) - 1000);
        std::string text;
        append_shortest(text, value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
    const struct {
        double value;
        const char* shortest;
        int decimals;
        const char* fixed;
    } cases[] = {
        {0.1, "0.1", 4, "0.1000"},           {1.23456, "1.23456", 4, "1.2346"},
        {1e-300, "1e-300", 2, "0.00"},       {5e-324, "5e-324", 6, "0.000000"},
        {-1e-9, "-1e-09", 4, "0.0000"},      {-2.5, "-2.5", 1, "-2.5"},
        {NAN, "NaN", 4, "NaN"},              {INFINITY, "Infinity", 4, "Infinity"},
        {-INFINITY, "-Infinity", 4, "-Infinity"},
    };
    for (const auto& c : cases) {
        std::string shortest, fixed;
        append_shortest(shortest, c.value);
        append_fixed(fixed, c.value, c.decimals);
        EXPECT_EQ(shortest, c.shortest);
        EXPECT_EQ(fixed, c.fixed);
    }
}

// Five genes; D has no link, C the most.
struct SmallNetwork : ::testing::Test {
    std::vector<NetworkGene> genes = {{"A", "alpha", 1.23456, 0.5},
                                      {"B&", "be\tta", 2.0, 0.0000123},
                                      {"C", "gam\nma", 0.5, 1.0},
                                      {"D", "delta", 1.0, 0.25},
                                      {"E", "", NAN, 0.125}};
    std::vector<NetworkLink> links = {{0, 1, 97, 88, 1.25, NAN, NAN},
                                      {0, 2, 100, 40, 0.5, NAN, NAN},
                                      {1, 2, -3, 0, 0.1, NAN, NAN},
                                      {2, 4, 51, 100, 3.0000000000000004, NAN, NAN}};
};

const char* const kGraphmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\"\n"
    "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "    xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
    "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n"
    "  <key id=\"node_id\" for=\"node\" attr.name=\"id\" attr.type=\"string\"/>\n"
    "  <key id=\"node_name\" for=\"node\" attr.name=\"name\" attr.type=\"string\"/>\n"
    "  <key id=\"node_degree\" for=\"node\" attr.name=\"degree\" attr.type=\"int\"/>\n"
    "  <key id=\"node_entropy\" for=\"node\" attr.name=\"entropy\" attr.type=\"double\"/>\n"
    "  <key id=\"node_outside_share\" for=\"node\" attr.name=\"outside_share\" attr.type=\"double\"/>\n"
    "  <key id=\"edge_score\" for=\"edge\" attr.name=\"score\" attr.type=\"int\"/>\n"
    "  <key id=\"edge_reverse_score\" for=\"edge\" attr.name=\"reverse_score\" attr.type=\"int\"/>\n"
    "  <key id=\"edge_mi_bits\" for=\"edge\" attr.name=\"mi_bits\" attr.type=\"double\"/>\n";

TEST_F(SmallNetwork, GraphmlHoldsTheLinkedGenesAndEveryLink)
{
    const std::string text = written([&](std::FILE* out) { return write_graphml(out, links, genes); });
    EXPECT_EQ(text,
              std::string(kGraphmlHead) +
                  "  <graph id=\"G\" edgedefault=\"undirected\">\n"
                  "    <node id=\"n0\"><data key=\"node_id\">A</data><data key=\"node_name\">alpha</data>"
                  "<data key=\"node_degree\">2</data><data key=\"node_entropy\">1.23456</data>"
                  "<data key=\"node_outside_share\">0.5</data></node>\n"
                  "    <node id=\"n1\"><data key=\"node_id\">B&amp;</data><data key=\"node_name\">be&#9;ta</data>"
                  "<data key=\"node_degree\">2</data><data key=\"node_entropy\">2</data>"
                  "<data key=\"node_outside_share\">1.23e-05</data></node>\n"
                  "    <node id=\"n2\"><data key=\"node_id\">C</data><data key=\"node_name\">gam&#10;ma</data>"
                  "<data key=\"node_degree\">3</data><data key=\"node_entropy\">0.5</data>"
                  "<data key=\"node_outside_share\">1</data></node>\n"
                  "    <node id=\"n4\"><data key=\"node_id\">E</data><data key=\"node_name\"></data>"
                  "<data key=\"node_degree\">1</data><data key=\"node_entropy\">NaN</data>"
                  "<data key=\"node_outside_share\">0.125</data></node>\n"
                  "    <edge source=\"n0\" target=\"n1\"><data key=\"edge_score\">97</data>"
                  "<data key=\"edge_reverse_score\">88</data><data key=\"edge_mi_bits\">1.25</data></edge>\n"
                  "    <edge source=\"n0\" target=\"n2\"><data key=\"edge_score\">100</data>"
                  "<data key=\"edge_reverse_score\">40</data><data key=\"edge_mi_bits\">0.5</data></edge>\n"
                  "    <edge source=\"n1\" target=\"n2\"><data key=\"edge_score\">-3</data>"
                  "<data key=\"edge_reverse_score\">0</data><data key=\"edge_mi_bits\">0.1</data></edge>\n"
                  "    <edge source=\"n2\" target=\"n4\"><data key=\"edge_score\">51</data>"
                  "<data key=\"edge_reverse_score\">100</data>"
                  "<data key=\"edge_mi_bits\">3.0000000000000004</data></edge>\n"
                  "  </graph>\n</graphml>\n");
}

TEST_F(SmallNetwork, GraphmlDeclaresPAndQOnlyWhenSomeLinkHasThem)
{
    links[1]._p = 0.001;
    std::string text = written([&](std::FILE* out) { return write_graphml(out, links, genes); });
    EXPECT_NE(text.find("<key id=\"edge_p\" for=\"edge\" attr.name=\"p\" attr.type=\"double\"/>\n  <graph"),
              std::string::npos);
    EXPECT_EQ(text.find("edge_q"), std::string::npos);
    EXPECT_NE(text.find("<data key=\"edge_mi_bits\">1.25</data><data key=\"edge_p\">NaN</data></edge>"),
              std::string::npos);
    EXPECT_NE(text.find("<data key=\"edge_p\">0.001</data></edge>"), std::string::npos);
    links[3]._q = 1e-300;
    text = written([&](std::FILE* out) { return write_graphml(out, links, genes); });
    EXPECT_NE(text.find("<data key=\"edge_p\">NaN</data><data key=\"edge_q\">1e-300</data></edge>"),
              std::string::npos);
}

TEST_F(SmallNetwork, NodeTableRanksHubsWithTiesInTableOrder)
{
    const std::string text = written([&](std::FILE* out) { return write_node_table(out, links, genes); });
    EXPECT_EQ(text,
              "id\tname\tdegree\tentropy\toutside_share\thub_rank\n"
              "A\talpha\t2\t1.2346\t0.500000\t2\n"
              "B&\tbe ta\t2\t2.0000\t0.000012\t3\n"
              "C\tgam ma\t3\t0.5000\t1.000000\t1\n"
              "E\t\t1\tNaN\t0.125000\t4\n");
}

TEST_F(SmallNetwork, NoLinksLeaveTheHeadersAlone)
{
    EXPECT_EQ(written([&](std::FILE* out) { return write_node_table(out, {}, genes); }),
              "id\tname\tdegree\tentropy\toutside_share\thub_rank\n");
    EXPECT_EQ(written([&](std::FILE* out) { return write_graphml(out, {}, genes); }),
              std::string(kGraphmlHead) + "  <graph id=\"G\" edgedefault=\"undirected\">\n  </graph>\n</graphml>\n");
}

TEST_F(SmallNetwork, WritersReportAFullDisk)
{
    // A chain long enough that text reaches the device before the final flush.
    const std::vector<NetworkGene> chain_genes(20001, genes[0]);
    std::vector<NetworkLink> chain;
    for (uint32_t g = 0; g < 20000; ++g) chain.push_back({g, g + 1, 1, 1, 0.5, NAN, NAN});
    EXPECT_TRUE(fails_on_full_disk([&](std::FILE* out) { return write_graphml(out, links, genes); }));
    EXPECT_TRUE(fails_on_full_disk([&](std::FILE* out) { return write_graphml(out, chain, chain_genes); }));
    EXPECT_TRUE(fails_on_full_disk([&](std::FILE* out) { return write_node_table(out, links, genes); }));
}

}  // namespace
