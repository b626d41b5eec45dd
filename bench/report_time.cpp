// Times the HTML report's writer alone on the report a run of a 12,625 x 128
// table would fill (about 20,000 links; the network figure's layout
// included): report_time [LINKS] prints the median milliseconds of eleven
// writes to /dev/null, wall clock and processor time (the second less
// disturbed on a shared machine), the layout alone, and the page's size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "report/force_layout.h"
#include "report/report_writer.h"
#include "synthetic_network.h"

namespace {

struct Times {
    double wall_ms;
    double processor_ms;
};

template <typename Work>
Times median_ms(Work work)
{
    std::vector<double> wall, processor;
    for (int run = 0; run < 11; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t start_clock = std::clock();
        work();
        processor.push_back(1000.0 * double(std::clock() - start_clock) / CLOCKS_PER_SEC);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(processor.begin(), processor.end());
    return {wall[5], processor[5]};
}

}  // namespace

int main(int argc, char** argv)
{
    const uint64_t links = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
    const RunReport report = synthetic_report(synthetic_network(12625, links, 7, false), 128, false, 7);
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) return 1;
    const Times write = median_ms([&] {
        if (!write_run_report(sink, report)) std::exit(1);
    });
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (const NetworkLink& link : report._network_links) edges.emplace_back(link._first, link._second);
    const Times layout = median_ms([&] {
        if (force_layout(uint32_t(report._network_genes.size()), edges, 1.8).empty()) std::exit(1);
    });
    std::fclose(sink);
    std::printf("report of %zu network links among %zu genes, page %zu bytes\n", report._network_links.size(),
                report._network_genes.size(), run_report_html(report).size());
    std::printf("write:  %.2f ms wall, %.2f ms processor\n", write.wall_ms, write.processor_ms);
    std::printf("layout: %.2f ms wall, %.2f ms processor\n", layout.wall_ms, layout.processor_ms);
    return 0;
}
