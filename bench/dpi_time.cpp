// Times the DPI filter on a generated network: dpi_time [LINKS] [GENES]
// prints, for 1 and 2 threads, the median wall and processor seconds of
// five runs (the adjacency built each time, as a run would; processor time
// summed over the threads, less disturbed on a shared machine) and the
// links removed, after checking that both thread counts agree. Defaults:
// 1,000,000 links among 20,000 genes, tolerance 0 and 0.1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "network/dpi.h"
#include "splitmix_random.h"
#include "synthetic_network.h"

int main(int argc, char** argv)
{
    const uint64_t wanted = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const uint32_t genes = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 20000;
    // The generator's links, thinned at random to exactly the number asked for.
    SyntheticNetwork network = synthetic_network(genes, wanted + wanted / 5, 42, false);
    Random random(43);
    std::vector<uint8_t> keep(network._links.size(), 1);
    for (size_t left = network._links.size(); left > wanted;) {
        const size_t at = random.next() % keep.size();
        if (keep[at] != 0) {
            keep[at] = 0;
            --left;
        }
    }
    keep_flagged_links(network._links, keep);
    const std::vector<uint32_t> degrees = link_degrees(network._links, genes);
    std::printf("%zu links among %u genes, highest degree %u\n", network._links.size(), genes,
                *std::max_element(degrees.begin(), degrees.end()));
    std::printf("%-10s %8s %10s %12s %10s %10s\n", "tolerance", "threads", "wall s", "processor s", "removed",
                "kept");
    for (const double tolerance : {0.0, 0.1}) {
        DpiResult first;
        for (const int threads : {1, 2}) {
            std::vector<double> seconds, processor;
            DpiResult result;
            for (int run = 0; run < 5; ++run) {
                const auto start = std::chrono::steady_clock::now();
                const std::clock_t start_clock = std::clock();
                if (!dpi_filter(network._links, genes, tolerance, threads, result)) return 1;
                processor.push_back(double(std::clock() - start_clock) / CLOCKS_PER_SEC);
                seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            std::sort(seconds.begin(), seconds.end());
            std::sort(processor.begin(), processor.end());
            if (threads == 1) first = result;
            if (result._keep != first._keep) {
                std::fprintf(stderr, "1 and 2 threads disagree\n");
                return 1;
            }
            std::printf("%-10.2f %8d %10.3f %12.3f %10llu %10llu\n", tolerance, threads, seconds[2], processor[2],
                        (unsigned long long)result._removed,
                        (unsigned long long)(network._links.size() - result._removed));
        }
    }
    return 0;
}
