// End-to-end runs with a false discovery rate (-q) and an edge table (-e):
// the pair list holds exactly the pairs the straightforward procedure finds,
// with the cells a plain run gives them; the files do not depend on the
// thread count or the input's form (plain, gzip, 10x); without -q every
// other output stays as it was; a list made of rare first genes draws a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "significance/benjamini_hochberg_reference.h"
#include "significance/p_value.h"
#include "significance/pair_edge_values.h"
#include "significance_tables.h"
#include "table_snapshot.h"
#include "test_support.h"

namespace {

// Genes with planted pairs among independent ones, as bins; values are
// written as bin + 0.25, which the reader bins back to the same bin.
std::vector<BinnedGene> planted_genes(bool single_cell, size_t samples, size_t genes, uint64_t seed)
{
    Random random(seed);
    std::vector<BinnedGene> out;
    const double noise[] = {0.2, 0.5, 0.9};
    for (int k = 0; k < 6; ++k) {
        const PlantedPair pair = single_cell ? planted_single_cell_pair(random, samples, noise[k % 3])
                                             : planted_microarray_pair(random, samples, noise[k % 3] * 1.5);
        out.push_back(pair.first);
        out.push_back(pair.second);
    }
    std::vector<double> unused(samples, 0.0);
    while (out.size() < genes)
        out.push_back(single_cell ? single_cell_gene(random, unused, 0.0, out.size() % 7 == 3 ? 1 : 0)
                                  : microarray_gene(random, unused, 0.0));
    for (size_t g = out.size(); g-- > 1;) std::swap(out[g], out[random.next() % (g + 1)]);
    return out;
}

// Text joined piece by piece.
std::string joined(std::initializer_list<std::string> pieces)
{
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
}

std::string gene_id(size_t g) { return joined({"G", std::to_string(100 + g)}); }
std::string gene_name(size_t g) { return joined({"name", std::to_string(g)}); }
std::string value_text(uint8_t bin) { return bin == 0 ? "0" : joined({std::to_string(bin), ".25"}); }

std::string tsv_of(const std::vector<BinnedGene>& genes)
{
    std::string text = "ID\tName";
    for (size_t s = 0; s < genes[0].size(); ++s) text += joined({"\tC", std::to_string(s)});
    text += "\n";
    for (size_t g = 0; g < genes.size(); ++g) {
        text += joined({gene_id(g), "\t", gene_name(g)});
        for (uint8_t bin : genes[g]) {
            text += '\t';
            text += value_text(bin);
        }
        text += "\n";
    }
    return text;
}

// The same values as a 10x directory's three files.
void write_10x(const ScratchDir& dir, const std::string& folder, const std::vector<BinnedGene>& genes)
{
    std::filesystem::create_directory(dir.file(folder));
    std::string features, barcodes, entries;
    size_t listed = 0;
    for (size_t g = 0; g < genes.size(); ++g) features += joined({gene_id(g), "\t", gene_name(g), "\n"});
    for (size_t s = 0; s < genes[0].size(); ++s) {
        barcodes += joined({"C", std::to_string(s), "\n"});
        for (size_t g = 0; g < genes.size(); ++g)
            if (genes[g][s] != 0) {
                entries += joined({std::to_string(g + 1), " ", std::to_string(s + 1), " ", value_text(genes[g][s]), "\n"});
                ++listed;
            }
    }
    dir.write(folder + "/features.tsv", features);
    dir.write(folder + "/barcodes.tsv", barcodes);
    dir.write(folder + "/matrix.mtx", joined({"%%MatrixMarket matrix coordinate real general\n",
                                              std::to_string(genes.size()), " ", std::to_string(genes[0].size()), " ",
                                              std::to_string(listed), "\n", entries}));
}

struct Reference {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    std::vector<double> log2_p, q;
};

Reference reference_of(const std::vector<BinnedGene>& genes, double Q)
{
    const SignificanceTables tables = make_significance_tables(static_cast<uint32_t>(genes[0].size()));
    std::vector<std::pair<uint32_t, uint32_t>> all;
    std::vector<double> log2_p, p;
    for (uint32_t j = 0; j < genes.size(); ++j)
        for (uint32_t i = j + 1; i < genes.size(); ++i) {
            const PairPValue value = pair_p_value(tables, JointOf(genes[j], genes[i]).pair());
            all.push_back({j, i});
            log2_p.push_back(value.log2_p);
            p.push_back(p_value_of(value));
        }
    const BenjaminiHochberg procedure = benjamini_hochberg_reference(p, Q, p.size());
    Reference reference;
    for (size_t k : procedure.listed) {
        reference.pairs.push_back(all[k]);
        reference.log2_p.push_back(log2_p[k]);
        reference.q.push_back(procedure.q[k]);
    }
    return reference;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

std::string pair_line(size_t j, size_t i, int cell)
{
    char text[96];
    std::snprintf(text, sizeof text, "%-14s\t%-14s\t%d\n", gene_id(j).c_str(), gene_id(i).c_str(), cell);
    return text;
}

struct Files {
    std::string pairs, filtered, edges;
};

Files run_files(const ScratchDir& dir, const std::vector<std::string>& args, std::string* err = nullptr)
{
    const RunResult result = run_tolbrane(args, ToolLaunch(dir.path()));
    EXPECT_EQ(result.status, 0) << result.err;
    if (err != nullptr) *err = result.err;
    const std::string folder = dir.path() + "/";
    return {read_file(folder + "out.mi"), read_file(folder + "out.flt"),
            file_exists(folder + "edges.tsv") ? read_file(folder + "edges.tsv") : ""};
}

TEST(CliSignificance, ListsTheReferencePairsWithTheirCellsAndEdgeRows)
{
    for (bool single_cell : {false, true}) {
        const std::vector<BinnedGene> genes = planted_genes(single_cell, single_cell ? 160 : 60, 24, 21 + single_cell);
        ScratchDir dir;
        dir.write("data.txt", tsv_of(genes));
        // Every cell a plain run gives, from a run that lists every pair.
        const Files all = run_files(dir, {"-i", "data.txt", "-s", "-1", "-o", "out.mi", "-f", "out.flt"});
        std::map<std::pair<size_t, size_t>, int> cells;
        const std::vector<std::string> all_lines = lines_of(all.pairs);
        for (size_t k = 1; k < all_lines.size(); ++k) {
            const std::vector<std::string> f = fields_of(all_lines[k]);
            cells[{std::stoul(f[0].substr(1)) - 100, std::stoul(f[1].substr(1)) - 100}] = std::stoi(f[2]);
        }
        const Reference reference = reference_of(genes, 0.05);
        ASSERT_GE(reference.pairs.size(), 2u);
        std::string want = all_lines[0] + "\n";
        for (const auto& [j, i] : reference.pairs) want += pair_line(j, i, cells.count({j, i}) ? cells[{j, i}] : 0);

        std::string err;
        const Files got =
            run_files(dir, {"-i", "data.txt", "-q", "0.05", "-e", "edges.tsv", "-o", "out.mi", "-f", "out.flt"}, &err);
        EXPECT_EQ(got.pairs, want);
        EXPECT_NE(err.find(std::to_string(genes.size() * (genes.size() - 1) / 2) + " pairs tested, " +
                           std::to_string(reference.pairs.size()) + " significant"),
                  std::string::npos)
            << err;
        const std::vector<std::string> rows = lines_of(got.edges);
        ASSERT_EQ(rows.size(), reference.pairs.size() + 1);
        EXPECT_EQ(rows[0], "first\tsecond\tfirst_name\tsecond_name\tscore\treverse_score\tmi_bits\texpected_mi\tp\tq");
        for (size_t k = 0; k < reference.pairs.size(); ++k) {
            const auto [j, i] = reference.pairs[k];
            const std::vector<std::string> f = fields_of(rows[k + 1]);
            ASSERT_EQ(f.size(), 10u);
            EXPECT_EQ(f[0], gene_id(j));
            EXPECT_EQ(f[3], gene_name(i));
            // The score in 4 decimals agrees with the list's rounded cell.
            const int cell = cells.count({j, i}) ? cells[{j, i}] : 0;
            EXPECT_NEAR(std::stod(f[4]) * 100.0, cell, 0.51) << rows[k + 1];
            EXPECT_GT(std::stod(f[6]), std::stod(f[7])) << "a discovery's information exceeds chance's";
            EXPECT_EQ(f[8], p_value_text(reference.log2_p[k]));
            char q[32];
            std::snprintf(q, sizeof q, "%.4e", reference.q[k]);
            EXPECT_EQ(f[9], q);
            EXPECT_LE(reference.q[k], 0.05);
        }
    }
}

TEST(CliSignificance, FilesAreTheSameForAnyThreadCountAndInputForm)
{
    const std::vector<BinnedGene> genes = planted_genes(true, 120, 20, 31);
    ScratchDir dir;
    const std::string text = tsv_of(genes);
    dir.write("data.txt", text);
    dir.write("data.txt.gz", gzip_member(text));
    write_10x(dir, "tenx", genes);
    const std::vector<std::string> common = {"-q", "0.1", "-e", "edges.tsv", "-o", "out.mi", "-f", "out.flt"};
    auto run = [&](const std::string& input, const std::string& threads) {
        std::vector<std::string> args = {"-i", input, "-t", threads};
        args.insert(args.end(), common.begin(), common.end());
        return run_files(dir, args);
    };
    const Files one = run("data.txt", "1");
    EXPECT_GT(lines_of(one.edges).size(), 1u);
    for (const auto& [input, threads] : {std::pair{"data.txt", "3"}, {"data.txt.gz", "2"}, {"tenx", "4"}}) {
        const Files other = run(input, threads);
        EXPECT_EQ(other.pairs, one.pairs) << input;
        EXPECT_EQ(other.edges, one.edges) << input;
        if (std::string(input) != "tenx") {
            EXPECT_EQ(other.filtered, one.filtered) << input;
        }
    }
}

TEST(CliSignificance, WithoutARateTheEdgeTableLeavesTheOtherFilesAsTheyWere)
{
    const std::vector<BinnedGene> genes = planted_genes(false, 40, 16, 41);
    ScratchDir dir;
    dir.write("data.txt", tsv_of(genes));
    std::string plain_err, edges_err;
    const Files plain = run_files(dir, {"-i", "data.txt", "-s", "0.3", "-o", "out.mi", "-f", "out.flt"}, &plain_err);
    const Files with = run_files(dir, {"-i", "data.txt", "-s", "0.3", "-o", "out.mi", "-f", "out.flt", "--edges=edges.tsv"},
                                 &edges_err);
    EXPECT_EQ(with.pairs, plain.pairs);
    EXPECT_EQ(with.filtered, plain.filtered);
    EXPECT_EQ(edges_err, plain_err);
    const std::vector<std::string> list = lines_of(plain.pairs), rows = lines_of(with.edges);
    ASSERT_EQ(rows.size(), list.size());
    ASSERT_GT(rows.size(), 1u);
    for (size_t k = 1; k < rows.size(); ++k) {
        const std::vector<std::string> f = fields_of(rows[k]), l = fields_of(list[k]);
        EXPECT_EQ(f[0] + " " + f[1], l[0].substr(0, l[0].find(' ')) + " " + l[1].substr(0, l[1].find(' ')));
        EXPECT_EQ(f[9], "NA");
        EXPECT_GT(std::stod(f[4]), 0.3);
    }
}

TEST(CliSignificance, ARunOfRareFirstGenesSaysSoAndPointsToTheRate)
{
    // Genes seen in one or two of 40 samples, sharing them: they score 1.
    std::vector<BinnedGene> genes(8, BinnedGene(40, 0));
    for (size_t g = 0; g < genes.size(); ++g) {
        genes[g][3] = 2;
        if (g % 2 == 0) genes[g][17] = 3;
    }
    ScratchDir dir;
    dir.write("data.txt", tsv_of(genes));
    std::string err;
    run_files(dir, {"-i", "data.txt", "-o", "out.mi", "-f", "out.flt"}, &err);
    EXPECT_NE(err.find("tolbrane: "), std::string::npos);
    EXPECT_NE(err.find("--fdr=0.05"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    run_files(dir, {"-i", "data.txt", "-o", "out.mi", "-f", "out.flt", "-q", "0.05"}, &err);
    EXPECT_EQ(err.find("--fdr=0.05"), std::string::npos) << err;
}

TEST(CliSignificance, BadRatesAndClashingEdgePathsAreRefused)
{
    ScratchDir dir;
    dir.write("data.txt", tsv_of(planted_genes(false, 20, 8, 51)));
    for (const char* rate : {"0", "1", "x", "-0.2"}) {
        std::string err;
        const Files plain = run_files(dir, {"-i", "data.txt", "-o", "out.mi", "-f", "out.flt"});
        const Files odd = run_files(dir, {"-i", "data.txt", "-o", "out.mi", "-f", "out.flt", "-q", rate}, &err);
        EXPECT_EQ(odd.pairs, plain.pairs) << rate;
        EXPECT_NE(err.find("is no false discovery rate"), std::string::npos) << err;
    }
    for (const char* clash : {"data.txt", "out.mi"}) {
        const RunResult result =
            run_tolbrane({"-i", "data.txt", "-o", "out.mi", "-f", "out.flt", "-e", clash}, ToolLaunch(dir.path()));
        EXPECT_NE(result.status, 0) << clash;
        EXPECT_NE(result.out.find("ERROR: "), std::string::npos) << clash;
    }
    EXPECT_EQ(read_file(dir.path() + "/data.txt"), tsv_of(planted_genes(false, 20, 8, 51)));
}

}  // namespace
