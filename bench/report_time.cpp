// Times the HTML report's writer alone on the report a run of a 12,625 x 128
// table would fill (about 20,000 links; the network figure's layout
// included): report_time [LINKS] prints the median milliseconds of eleven
// writes to /dev/null, the layout alone, and the page's size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "report/force_layout.h"
#include "report/report_writer.h"
#include "synthetic_network.h"

namespace {

template <typename Work>
double median_ms(Work work)
{
    std::vector<double> times;
    for (int run = 0; run < 11; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[5];
}

}  // namespace

int main(int argc, char** argv)
{
    const uint64_t links = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
    const RunReport report = synthetic_report(synthetic_network(12625, links, 7, false), 128, false, 7);
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) return 1;
    const double write_ms = median_ms([&] {
        if (!write_run_report(sink, report)) std::exit(1);
    });
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (const NetworkLink& link : report._network_links) edges.emplace_back(link._first, link._second);
    const double layout_ms = median_ms([&] {
        if (force_layout(uint32_t(report._network_genes.size()), edges, 1.8).empty()) std::exit(1);
    });
    std::fclose(sink);
    std::printf("report of %zu network links among %zu genes: write %.2f ms (layout %.2f ms), page %zu bytes\n",
                report._network_links.size(), report._network_genes.size(), write_ms, layout_ms,
                run_report_html(report).size());
    return 0;
}
