// The test of every pair split as another process would take it: ranges of
// first genes scanned into bytes, added in order to a selection, the global
// step taken there (and a rescan when it asks for one) give the pairs, p,
// q and cut-off of the whole procedure on one machine, for any split.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "mi/binned_table.h"
#include "significance/pair_significance.h"
#include "significance_tables.h"
#include "tolbrane.h"

namespace {

// Microarray-like genes, every `every`-th one following a shared signal
// with `weight`, the others independent.
std::vector<BinnedGene> shared_genes(size_t genes, size_t samples, double weight, size_t every, uint64_t seed)
{
    Random random(seed);
    std::vector<double> shared(samples);
    for (double& value : shared) value = random.normal();
    std::vector<BinnedGene> rows;
    for (size_t g = 0; g < genes; ++g) rows.push_back(microarray_gene(random, shared, g % every == 0 ? weight : 0.0));
    return rows;
}

// The selection's pairs with the ranges [bounds[k], bounds[k + 1]) scanned
// one by one, scans taken again until it is resolved.
std::vector<SignificantPair> split_selection(const BinnedTable& table, double Q, const std::vector<uint32_t>& bounds,
                                             uint32_t* scans, double* cutoff)
{
    SignificanceSelection selection(&table, Q);
    while (!selection.resolved()) {
        for (size_t k = 0; k + 1 < bounds.size(); ++k) {
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(significance_scan_bytes(&table, bounds[k], bounds[k + 1], selection.level(), 1, nullptr,
                                                &bytes));
            selection.add(bytes.data(), bytes.size());
        }
        selection.resolve(2);
    }
    std::vector<SignificantPair> pairs;
    for (size_t k = 0; k < selection.significant(); ++k)
        pairs.push_back({selection.first(k), selection.second(k), selection.log2_p(k), selection.q(k)});
    *scans = selection.scans();
    *cutoff = selection.cutoff();
    return pairs;
}

TEST(SignificanceSelection, AnySplitOfRangesGivesTheWholeProcedure)
{
    struct Case {
        const char* name;
        size_t genes, samples, every;
    };
    // The split must take as many scans as the whole procedure, a rescan
    // included where it takes one.
    for (const Case& c : {Case{"a few dependent genes", 36, 80, 9}, Case{"every gene dependent", 40, 120, 1}}) {
        BinnedTable table;
        build_binned(shared_genes(c.genes, c.samples, 0.97, c.every, 7), table);
        std::vector<SignificantPair> whole;
        SignificanceSummary summary;
        ASSERT_TRUE(significant_pairs(table, 0.05, 2, nullptr, &whole, &summary));
        ASSERT_FALSE(whole.empty()) << c.name;
        const auto n = static_cast<uint32_t>(c.genes);
        for (const std::vector<uint32_t>& bounds :
             {std::vector<uint32_t>{0, n}, std::vector<uint32_t>{0, 1, 9, 9, 30, n}, std::vector<uint32_t>{0, n - 1, n}}) {
            uint32_t scans = 0;
            double cutoff = 0.0;
            const std::vector<SignificantPair> split = split_selection(table, 0.05, bounds, &scans, &cutoff);
            EXPECT_EQ(scans, summary.scans) << c.name;
            EXPECT_EQ(cutoff, summary.cutoff) << c.name;
            ASSERT_EQ(split.size(), whole.size()) << c.name;
            for (size_t k = 0; k < whole.size(); ++k) {
                EXPECT_EQ(split[k].first, whole[k].first);
                EXPECT_EQ(split[k].second, whole[k].second);
                EXPECT_EQ(split[k].log2_p, whole[k].log2_p);
                EXPECT_EQ(split[k].q, whole[k].q);
            }
        }
    }
}

TEST(SignificanceSelection, BytesThatHoldNoScanAreRefused)
{
    BinnedTable table;
    build_binned(shared_genes(12, 40, 0.95, 1, 3), table);
    std::vector<uint8_t> bytes;
    {
        SignificanceSelection selection(&table, 0.05);
        ASSERT_TRUE(significance_scan_bytes(&table, 0, table.n, selection.level(), 1, nullptr, &bytes));
        selection.add(bytes.data(), bytes.size());  // dependent genes: pairs of every gene among the candidates
    }
    BinnedTable smaller;  // genes the scan names lie outside it
    build_binned(shared_genes(3, 40, 0.95, 1, 3), smaller);
    std::vector<uint8_t> wrong_magic = bytes, longer = bytes;
    wrong_magic[0] ^= 1;
    longer.push_back(0);
    struct Case {
        const char* name;
        const BinnedTable* table;
        std::vector<uint8_t> bytes;
    };
    for (const Case& c : {Case{"empty", &table, {}}, Case{"cut short", &table, {bytes.begin(), bytes.end() - 3}},
                          Case{"another magic", &table, wrong_magic}, Case{"a byte too many", &table, longer},
                          Case{"genes beyond the table", &smaller, bytes}}) {
        SignificanceSelection selection(c.table, 0.05);
        EXPECT_THROW(selection.add(c.bytes.data(), c.bytes.size()), std::invalid_argument) << c.name;
    }
    for (double Q : {0.0, 1.0, -0.1, 2.0, double{NAN}}) EXPECT_THROW(SignificanceSelection(&table, Q), std::invalid_argument);
    EXPECT_THROW(significance_scan_bytes(&table, 5, table.n + 1, -1.0, 1, nullptr, &bytes), std::invalid_argument);
}

}  // namespace
