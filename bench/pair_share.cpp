// The share of a run's pairs whose joint bins are counted; the bounds pass
// over the rest. For run.sh.
//
//   pair_share TABLE [THRESHOLD] [THREADS]
//
// loads TABLE (a table file or a 10x directory) as the tool does and prints
// the share counted at THRESHOLD (default 0.95) as a percentage.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "mi/binned_table.h"
#include "mi/mi_entry_points.h"
#include "p_liblinks.h"
#include "tolbrane.h"

namespace {

bool discard(void*, const MiLink*, size_t) { return true; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TABLE [THRESHOLD] [THREADS]\n", argv[0]);
        return 2;
    }
    const float threshold = argc > 2 ? std::strtof(argv[2], nullptr) : 0.95f;
    const int32_t threads = argc > 3 ? std::atoi(argv[3]) : 2;
    InputTable table;
    LoadFailure failure;
    if (!load_input_table(argv[1], &table, &failure, threads)) {
        std::fprintf(stderr, "%s\n", load_failure_text(failure).c_str());
        return 1;
    }
    BinnedTable* binned = table.binned(threads);
    if (binned == nullptr) {
        std::fprintf(stderr, "%s cannot be binned\n", argv[1]);
        return 1;
    }
    MiSettings settings;
    init_mi_settings(&settings);
    settings._threads = threads;
    std::atomic<uint64_t> passed_over{0};
    const uint32_t n = binned_gene_count(binned);
    mi_score_links(*binned, threshold, 0, n, settings, discard, nullptr, MiEngineChoice{}, &passed_over);
    const double pairs = static_cast<double>(n) * (n - 1) / 2;
    std::printf("%.1f%%\n", pairs > 0 ? 100.0 * (pairs - static_cast<double>(passed_over.load())) / pairs : 0.0);
    free_binned_table(binned);
    return 0;
}
