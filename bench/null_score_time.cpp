// Times the report's null score counts beside the observed score sample they
// stand next to, on a loaded table, as an FDR run with --report computes
// them: null_score_time TABLE THREADS prints the median seconds of five runs
// of each (wall clock and processor time), the shuffle of one copy alone,
// and the pairs counted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "run/binned_measures.h"
#include "run/null_score_sample.h"
#include "run/score_sample.h"
#include "tolbrane.h"

namespace {

constexpr uint64_t kBudget = uint64_t{1} << 18;  // the run's score sample budget

struct Times {
    double wall;
    double processor;
};

template <typename Work>
Times median_seconds(Work work)
{
    std::vector<double> wall, processor;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t start_clock = std::clock();
        work();
        processor.push_back(double(std::clock() - start_clock) / CLOCKS_PER_SEC);
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(processor.begin(), processor.end());
    return {wall[2], processor[2]};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TABLE THREADS\n", argv[0]);
        return 2;
    }
    const int32_t threads = std::atoi(argv[2]);
    InputTable table;
    LoadFailure failure;
    if (!load_input_table(argv[1], &table, &failure)) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    std::unique_ptr<BinnedTable, decltype(&free_binned_table)> binned(table.binned(threads), free_binned_table);
    if (binned == nullptr) return 1;
    const std::vector<NetworkGene> genes = binned_network_genes(*binned, table);
    ScoreSample observed;
    const Times sample = median_seconds([&] {
        if (!sample_scores(*binned, genes, kBudget, threads, observed)) std::exit(1);
    });
    const Times shuffle = median_seconds([&] {
        BinnedTable shuffled;
        shuffle_binned_table(*binned, kNullSeed, threads, shuffled);
    });
    std::vector<double> expected;
    const Times null = median_seconds([&] {
        if (!null_score_counts(*binned, genes, kBudget, threads, kNullShuffles, kNullSeed, expected)) std::exit(1);
    });
    std::printf("%u genes x %u samples, %llu pairs scored per copy, %u shuffled copies\n", binned->n, binned->N,
                (unsigned long long)observed._pairs_scored, kNullShuffles);
    std::printf("observed sample: %.3f s wall, %.3f s processor\n", sample.wall, sample.processor);
    std::printf("one shuffle:     %.3f s wall, %.3f s processor\n", shuffle.wall, shuffle.processor);
    std::printf("null counts:     %.3f s wall, %.3f s processor\n", null.wall, null.processor);
    return 0;
}
