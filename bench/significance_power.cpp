// Power and false discovery proportion of --fdr on generated tables: 180
// planted pairs (60 strong, 60 medium, 60 weak) among independent genes,
// microarray-like (128 samples) and single-cell-like (271 cells, with rare
// and constant genes), a few seeds each.
// Usage: significance_power [GENES] [SEEDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "mi/binned_table.h"
#include "significance/pair_significance.h"
#include "significance_tables.h"

int main(int argc, char** argv)
{
    const size_t genes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
    const int seeds = argc > 2 ? std::atoi(argv[2]) : 3;
    const double Q = 0.05;
    std::printf("| table | seed | listed | strong found | medium found | weak found | false share | seconds |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const bool single_cell : {false, true}) {
        double found_sum[3] = {}, false_sum = 0.0;
        for (int seed = 0; seed < seeds; ++seed) {
            const PlantedTable planted = planted_table(single_cell, single_cell ? 271 : 128, genes, 180, 500 + seed);
            BinnedTable table;
            build_binned(planted.genes, table);
            std::vector<SignificantPair> pairs;
            const auto start = std::chrono::steady_clock::now();
            significant_pairs(table, Q, 2, nullptr, &pairs);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            size_t found[3] = {}, wrong = 0;
            for (const SignificantPair& pair : pairs) {
                bool planted_pair = false;
                for (int s = 0; s < 3; ++s)
                    if (planted.by_strength[s].count({pair.first, pair.second})) {
                        ++found[s];
                        planted_pair = true;
                    }
                wrong += !planted_pair;
            }
            const double false_share = pairs.empty() ? 0.0 : static_cast<double>(wrong) / pairs.size();
            false_sum += false_share;
            for (int s = 0; s < 3; ++s) found_sum[s] += found[s] / 60.0;
            std::printf("| %s %zu x %d | %d | %zu | %zu/60 | %zu/60 | %zu/60 | %.3f | %.1f |\n",
                        single_cell ? "single-cell" : "microarray", genes, single_cell ? 271 : 128, 500 + seed,
                        pairs.size(), found[0], found[1], found[2], false_share, seconds);
        }
        std::printf("| %s, mean over seeds | | | %.1f%% | %.1f%% | %.1f%% | %.3f | |\n",
                    single_cell ? "single-cell" : "microarray", 100.0 * found_sum[0] / seeds,
                    100.0 * found_sum[1] / seeds, 100.0 * found_sum[2] / seeds, false_sum / seeds);
    }
    return 0;
}
