// The optional results of a run (GraphML, node table, report) and the DPI
// filter, end to end through the tool and against the library's own parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "network/dpi.h"
#include "network/graphml_writer.h"
#include "network/node_table_writer.h"
#include "run/binned_measures.h"
#include "run/score_sample.h"
#include "test_support.h"
#include "tolbrane.h"

namespace {

using BinnedHandle = std::unique_ptr<BinnedTable, decltype(&free_binned_table)>;

std::string example_table() { return read_file(std::string(TEST_DATA_DIR) + "/../../examples/expression.txt"); }

// What a writer puts on a stream, as text.
template <typename Write>
std::string written_text(Write write)
{
    std::FILE* out = std::tmpfile();
    EXPECT_TRUE(write(out));
    std::string text(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    return text;
}

// The links and genes of a run on the table at `path`, from the library's
// parts, with DPI at `tolerance` when it is not NaN.
struct LibraryRun {
    std::vector<NetworkGene> genes;
    std::vector<NetworkLink> links;

    LibraryRun(const std::string& path, float threshold, double tolerance = NAN)
    {
        InputTable table;
        LoadFailure failure;
        EXPECT_TRUE(load_input_table(path.c_str(), &table, &failure));
        BinnedHandle binned(table.binned(), free_binned_table);
        MiSettings settings;
        init_mi_settings(&settings);
        MiLinkArrays arrays;
        EXPECT_TRUE(collect_mi_links(binned.get(), threshold, 0, binned->n, settings, &arrays));
        std::vector<MiLink> found;
        for (size_t e = 0; e < arrays._first.size(); ++e)
            found.push_back({arrays._first[e], arrays._second[e], arrays._score[e]});
        genes = binned_network_genes(*binned, table);
        links = measured_links(*binned, found, genes, 1);
        if (!std::isnan(tolerance)) {
            DpiResult result;
            EXPECT_TRUE(dpi_filter_reference(links, binned->n, tolerance, result));
            keep_flagged_links(links, result._keep);
        }
    }
    std::string graphml() const { return written_text([&](std::FILE* out) { return write_graphml(out, links, genes); }); }
    std::string nodes() const { return written_text([&](std::FILE* out) { return write_node_table(out, links, genes); }); }
};

TEST(NetworkRun, ToolWritesTheLibrarysNetworkFilesOnAnyThreadCount)
{
    ScratchDir dir;
    dir.write("expression.txt", example_table());
    for (const std::string dpi : {"", "0.1"}) {
        const LibraryRun reference(dir.file("expression.txt"), 0.5f, dpi.empty() ? NAN : 0.1);
        ASSERT_GT(reference.links.size(), 20u);
        for (const std::string threads : {"1", "2", "3"}) {
            SCOPED_TRACE("threads " + threads + ", dpi '" + dpi + "'");
            std::vector<std::string> args{"-i", "expression.txt", "-s", "0.5", "-t", threads, "-g", "Net.graphml",
                                          "--nodes=nodes.tsv"};
            if (!dpi.empty()) args.push_back("--dpi=" + dpi);
            const RunResult result = run_tolbrane(args, ToolLaunch(dir.path()));
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, run_echo(threads, "expression.txt", "expression.txt.mi", "expression.txt.flt", "1", "0.5"));
            EXPECT_EQ(read_file(dir.file("Net.graphml")), reference.graphml());
            EXPECT_EQ(read_file(dir.file("nodes.tsv")), reference.nodes());
            // The pair list holds exactly the links the network files hold.
            const std::string pairs = read_file(dir.file("expression.txt.mi"));
            EXPECT_EQ(uint64_t(std::count(pairs.begin(), pairs.end(), '\n')), reference.links.size() + 1);
        }
    }
}

// Values of a chain a -> b -> c: b copies a's bin in most samples, c copies
// b's; a fourth gene is noise.
std::string chain_table()
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> bin(2, 13);
    std::uniform_real_distribution<double> coin(0, 1);
    std::string text = "ID\tName";
    constexpr int kSamples = 400;
    for (int s = 0; s < kSamples; ++s) text += "\ts" + std::to_string(s);
    std::vector<std::vector<int>> genes(4, std::vector<int>(kSamples));
    for (int s = 0; s < kSamples; ++s) {
        genes[0][s] = bin(random);
        genes[1][s] = coin(random) < 0.8 ? genes[0][s] : bin(random);
        genes[2][s] = coin(random) < 0.8 ? genes[1][s] : bin(random);
        genes[3][s] = bin(random);
    }
    const char* ids[] = {"a", "b", "c", "noise"};
    for (int g = 0; g < 4; ++g) {
        text += '\n';
        text += ids[g];
        text += '\t';
        text += ids[g];
        for (int s = 0; s < kSamples; ++s) {
            text += '\t';
            text += std::to_string(genes[g][s]);
            text += ".5";
        }
    }
    return text + "\n";
}

TEST(NetworkRun, DpiThroughTheToolDropsTheIndirectLinkOfAPlantedChain)
{
    ScratchDir dir;
    dir.write("chain.txt", chain_table());
    // The threshold lists a-b, a-c and b-c, and nothing with the noise gene.
    const RunResult plain = run_tolbrane({"-i", "chain.txt", "-s", "0.15", "-o", "plain.mi", "-f", "plain.flt"},
                                         ToolLaunch(dir.path()));
    ASSERT_EQ(plain.status, 0);
    const std::string header = "\"ID1\"         \t\"ID2\"         \tCorrelation(*100)\n";
    const std::string all = read_file(dir.file("plain.mi"));
    ASSERT_EQ(std::count(all.begin(), all.end(), '\n'), 4) << all;

    const RunResult filtered = run_tolbrane({"-i", "chain.txt", "-s", "0.15", "-d", "0", "-g", "chain.graphml"},
                                            ToolLaunch(dir.path()));
    ASSERT_EQ(filtered.status, 0);
    EXPECT_EQ(filtered.err, "tolbrane: DPI (tolerance 0) removed 1 of 3 links\n");
    const std::string kept = read_file(dir.file("chain.txt.mi"));
    EXPECT_EQ(kept.substr(0, header.size()), header);
    EXPECT_NE(kept.find("\na             \tb             \t"), std::string::npos) << kept;
    EXPECT_NE(kept.find("\nb             \tc             \t"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("\na             \tc             \t"), std::string::npos) << kept;
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 3);
    // All three genes keep a link, so the filtered table is unchanged.
    EXPECT_EQ(read_file(dir.file("chain.txt.flt")), read_file(dir.file("plain.flt")));
    const std::string graph = read_file(dir.file("chain.graphml"));
    EXPECT_EQ(graph.find("source=\"n0\" target=\"n2\""), std::string::npos) << graph;
    EXPECT_NE(graph.find("source=\"n0\" target=\"n1\""), std::string::npos) << graph;
}

TEST(NetworkRun, AnEdgeTableLeavesOutWhatDpiRemovedAndTheGraphCarriesP)
{
    ScratchDir dir;
    dir.write("chain.txt", chain_table());
    const RunResult run = run_tolbrane(
        {"-i", "chain.txt", "-s", "0.15", "-d", "0", "-e", "chain.edges", "-g", "chain.graphml"}, ToolLaunch(dir.path()));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string edges = read_file(dir.file("chain.edges"));
    // The header and the two links the pair list keeps, in its order.
    ASSERT_EQ(std::count(edges.begin(), edges.end(), '\n'), 3) << edges;
    EXPECT_EQ(edges.find("\na\tc\t"), std::string::npos) << edges;
    EXPECT_NE(edges.find("\na\tb\t"), std::string::npos) << edges;
    EXPECT_NE(edges.find("\nb\tc\t"), std::string::npos) << edges;
    // Each link's p-value, as the edge table gives it; no q without -q.
    const std::string graph = read_file(dir.file("chain.graphml"));
    EXPECT_NE(graph.find("attr.name=\"p\""), std::string::npos) << graph;
    EXPECT_EQ(graph.find("attr.name=\"q\""), std::string::npos) << graph;
    size_t edge_elements = 0;
    for (size_t at = graph.find("<edge "); at != std::string::npos; at = graph.find("<edge ", at + 1)) ++edge_elements;
    EXPECT_EQ(edge_elements, 2u) << graph;
}

TEST(NetworkRun, WithoutTheNewOptionsTheResultsStayAsTheyWere)
{
    ScratchDir dir;
    dir.write("expression.txt", example_table());
    const RunResult before = run_tolbrane({"-i", "expression.txt", "-s", "0.5", "-o", "a.mi", "-f", "a.flt"},
                                          ToolLaunch(dir.path()));
    const RunResult with = run_tolbrane({"-i", "expression.txt", "-s", "0.5", "-o", "b.mi", "-f", "b.flt", "-r",
                                         "report.html", "-g", "g.graphml", "-n", "n.tsv"},
                                        ToolLaunch(dir.path()));
    EXPECT_EQ(before.status, 0);
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(with.err, "");
    EXPECT_EQ(read_file(dir.file("a.mi")), read_file(dir.file("b.mi")));
    EXPECT_EQ(read_file(dir.file("a.flt")), read_file(dir.file("b.flt")));
    const std::string page = read_file(dir.file("report.html"));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    // The run's own facts: version, command line (as given) and input.
    for (const std::string fact : {"1.0.0", "-i expression.txt -s 0.5 -o b.mi", "expression.txt"})
        EXPECT_NE(page.find(fact), std::string::npos) << fact;
    EXPECT_NE(page.find("-r report.html -g g.graphml -n n.tsv"), std::string::npos);
}

struct RefusalCase {
    std::vector<std::string> args;
    std::string error;  // the ERROR line on standard output
    std::string note;   // the note on standard error
};

class RefusedRuns : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedRuns, WriteNothing)
{
    const RefusalCase& c = GetParam();
    ScratchDir dir;
    dir.write("data.txt", read_file(data_file("three_genes.txt")));
    std::vector<std::string> args{"-i", "data.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = run_tolbrane(args, ToolLaunch(dir.path()));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out.substr(result.out.size() - c.error.size()), c.error);
    EXPECT_EQ(result.err, c.note);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRuns,
    ::testing::Values(
        RefusalCase{{"-d", "1"}, "ERROR: 1 is no DPI tolerance (0 <= TOL < 1)\n",
                    "tolbrane: -d value '1' is no DPI tolerance (0 <= TOL < 1)\n"},
        RefusalCase{{"--dpi=-0.1"}, "ERROR: -0.1 is no DPI tolerance (0 <= TOL < 1)\n",
                    "tolbrane: -d value '-0.1' is no DPI tolerance (0 <= TOL < 1)\n"},
        RefusalCase{{"-d", "0.1x"}, "ERROR: 0.1x is no DPI tolerance (0 <= TOL < 1)\n",
                    "tolbrane: -d value '0.1x' is no DPI tolerance (0 <= TOL < 1)\n"},
        RefusalCase{{"-d", "nan"}, "ERROR: nan is no DPI tolerance (0 <= TOL < 1)\n",
                    "tolbrane: -d value 'nan' is no DPI tolerance (0 <= TOL < 1)\n"},
        RefusalCase{{"-r", "data.txt"}, "ERROR: output file data.txt would overwrite the input data\n",
                    "tolbrane: data.txt is a file the run reads\n"},
        RefusalCase{{"-g", "./data.txt"}, "ERROR: output file ./data.txt would overwrite the input data\n",
                    "tolbrane: ./data.txt is a file the run reads\n"},
        RefusalCase{{"-n", "data.txt.mi"}, "ERROR: two result files would be written to data.txt.mi\n",
                    "tolbrane: data.txt.mi and data.txt.mi name one file\n"},
        RefusalCase{{"-r", "same", "-g", "same"}, "ERROR: two result files would be written to same\n",
                    "tolbrane: same and same name one file\n"},
        RefusalCase{{"-g", "out.flt", "-f", "out.flt"}, "ERROR: two result files would be written to out.flt\n",
                    "tolbrane: out.flt and out.flt name one file\n"}));

TEST(NetworkRun, EmptyOrMissingValuesLeaveTheOptionOff)
{
    ScratchDir dir;
    dir.write("data.txt", read_file(data_file("three_genes.txt")));
    const RunResult empty = run_tolbrane({"-i", "data.txt", "-d", "", "--report=", "-r", ""}, ToolLaunch(dir.path()));
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, default_run_echo("data.txt"));
    EXPECT_EQ(empty.err, "tolbrane: -d has an empty value; the DPI filter stays off\n");
    const RunResult last = run_tolbrane({"-i", "data.txt", "-g"}, ToolLaunch(dir.path()));
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(last.err, "tolbrane: -g is the last argument and has no value; no GraphML file is written\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"data.txt", "data.txt.flt", "data.txt.mi"}));
}

TEST(NetworkRun, MeasuresMatchTheTablesHistograms)
{
    // Sparse-looking genes with missing values: the joint table merged from
    // the binned exceptions equals the one counted from the values.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(0, 18);
    std::vector<std::vector<float>> rows(6, std::vector<float>(97));
    for (size_t g = 0; g < rows.size(); ++g)
        for (float& v : rows[g]) v = random() % 4 == 0 ? value(random) : (random() % 9 == 0 ? NAN : 3.5f + g % 2);
    RowTable table(rows);
    const uint32_t n = table.size();
    BinnedHandle binned(bin_gene_table(table.table(), n), free_binned_table);
    ASSERT_NE(binned, nullptr);
    for (uint32_t a = 0; a < n; ++a)
        for (uint32_t b = 0; b < n; ++b) {
            JointHistogram joint;
            joint_histogram17(rows[a].data(), rows[b].data(), 97, &joint);
            const std::array<uint32_t, 289> merged = binned_joint_counts(*binned, a, b);
            for (int cell = 0; cell < 289; ++cell) ASSERT_EQ(float(merged[cell]), joint._cells[cell]) << a << " " << b;
            GeneHistogram ha{}, hb{};
            compute_gene_histogram(&ha, table.gene(a));
            compute_gene_histogram(&hb, table.gene(b));
            const double expected = mutual_information(ha, hb, &joint, 1.0f / 97, float(std::log2(97.0)));
            EXPECT_NEAR(joint_table_mi_bits(merged, 97), expected, 1e-5);
            if (a == b) {
                EXPECT_NEAR(binned_entropy_bits(&binned->counts[size_t{a} * kBinCount], 97), expected, 1e-5);
            }
        }
}

TEST(NetworkRun, ScoreDistributionCountsTheMatrixCellsOrASampleOfThem)
{
    std::mt19937 random(9);
    std::vector<std::vector<float>> rows(300, std::vector<float>(40));
    for (size_t g = 0; g < rows.size(); ++g)
        for (float& v : rows[g]) v = g % 7 == 0 ? 4.5f : float(random() % (3 + g % 9)) + 0.5f;
    RowTable table(rows);
    const uint32_t n = table.size();
    OwnedMatrix matrix(n);
    build_mi_matrix(table.table(), n, -1.0f, matrix.get());
    std::array<uint64_t, 101> cells{};
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = j + 1; i < n; ++i) ++cells[std::clamp<int>(matrix.get()[j][i], 0, 100)];

    BinnedHandle binned(bin_gene_table(table.table(), n), free_binned_table);
    std::vector<NetworkGene> genes(n);
    for (uint32_t g = 0; g < n; ++g) genes[g]._entropy = binned_entropy_bits(&binned->counts[size_t{g} * kBinCount], binned->N);
    for (const int32_t threads : {1, 2}) {
        ScoreSample whole;
        ASSERT_TRUE(sample_scores(*binned, genes, uint64_t{1} << 30, threads, whole));
        EXPECT_FALSE(whole._estimated);
        EXPECT_EQ(whole._counts, cells);
        uint64_t density = 0;
        for (const uint64_t c : whole._entropy_score_counts) density += c;
        EXPECT_EQ(density, uint64_t{n} * (n - 1) / 2);
    }
    // A quarter of the pairs, scaled: the same total and, score by score
    // over the busy part, close to the whole.
    ScoreSample part;
    ASSERT_TRUE(sample_scores(*binned, genes, uint64_t{n} * (n - 1) / 8, 2, part));
    EXPECT_TRUE(part._estimated);
    EXPECT_LT(part._pairs_scored, uint64_t{n} * (n - 1) / 4);
    uint64_t total = 0;
    for (const uint64_t c : part._counts) total += c;
    EXPECT_NEAR(double(total), double(n) * (n - 1) / 2, 200);
    for (int s = 0; s <= 100; ++s) {
        if (cells[s] > 2000) {
            EXPECT_NEAR(double(part._counts[s]), double(cells[s]), 0.3 * double(cells[s])) << s;
        }
    }
}

}  // namespace
