// The list --fdr gives, over many seeds: on tables with no dependence
// (missing values, rare and constant genes among them) it is empty in at
// least 95% of seeds at Q = 0.05; on tables with planted pairs of graded
// strength the mean share of false pairs in it stays at most Q, and every
// strong planted pair is found.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "mi/binned_table.h"
#include "significance/pair_significance.h"
#include "significance_tables.h"

namespace {

std::vector<SignificantPair> listed(const PlantedTable& generated, double Q)
{
    BinnedTable table;
    build_binned(generated.genes, table);
    std::vector<SignificantPair> pairs;
    EXPECT_TRUE(significant_pairs(table, Q, 2, nullptr, &pairs));
    return pairs;
}

TEST(SignificanceFdr, NullTablesListNothingInNearlyEverySeed)
{
    for (bool single_cell : {false, true}) {
        int empty = 0, seeds = 0;
        for (uint64_t seed = 100; seed < 120; ++seed, ++seeds)
            empty += listed(planted_table(single_cell, single_cell ? 200 : 64, 40, 0, seed), 0.05).empty();
        EXPECT_GE(empty, seeds * 95 / 100) << (single_cell ? "single-cell" : "microarray");
    }
}

TEST(SignificanceFdr, PlantedTablesKeepTheFalseShareAtMostQAndFindStrongPairs)
{
    const double Q = 0.1;
    for (bool single_cell : {false, true}) {
        double false_share = 0.0;
        int seeds = 0;
        for (uint64_t seed = 200; seed < 216; ++seed, ++seeds) {
            const PlantedTable table = planted_table(single_cell, single_cell ? 200 : 64, 40, 9, seed);
            const std::vector<SignificantPair> pairs = listed(table, Q);
            size_t wrong = 0;
            std::set<std::pair<uint32_t, uint32_t>> found;
            for (const SignificantPair& pair : pairs) {
                found.insert({pair.first, pair.second});
                wrong += table.planted.count({pair.first, pair.second}) == 0;
            }
            if (!pairs.empty()) false_share += static_cast<double>(wrong) / pairs.size();
            for (const auto& strong : table.by_strength[0]) EXPECT_TRUE(found.count(strong)) << seed;
        }
        EXPECT_LE(false_share / seeds, Q) << (single_cell ? "single-cell" : "microarray");
    }
}

}  // namespace
