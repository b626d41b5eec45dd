// The fast mutual-information engine behind build_mi_matrix: the table is
// binned once, the pairs are scored by the kernel the processor supports, and
// the rows are shared out among worker threads.
#include <atomic>
#include <cmath>
#include <vector>

#include "always_assert.h"
#include "binned_table.h"
#include "mi_cell.h"
#include "mi_dispatch.h"
#include "mi_engine_data.h"
#include "mi_entry_points.h"
#include "mi_prepare.h"
#include "mi_run_rules.h"
#include "mi_workers.h"
#include "p_libadvdata.h"
#include "p_liblinks.h"

#define REQUIRE(expression) ALWAYS_ASSERT_TEXT("p_libadvdata", expression, #expression)

float mi_entropy(const MiRun& run, uint32_t j)
{
    const GeneHistogram& hist = run.exact[j].hist;
    JointHistogram joint{};
    for (uint32_t bin = 0; bin < kBinCount; ++bin) joint._cells[kBinCount * bin + bin] = static_cast<float>(hist._hist[bin]);
    return static_cast<float>(mutual_information(hist, hist, &joint, run.scale, run.offset));
}

void mi_exact_pair(const MiRun& run, uint32_t j, uint32_t i, const uint32_t* joint, float H, const MiRowOut& out)
{
    const MiGeneExact& row = run.exact[j];
    const MiGeneExact& col = run.exact[i];
    const uint32_t kr = run.groups[run.places[j].group].k, kc = run.groups[run.places[i].group].k;
    JointHistogram cells{};
    for (uint32_t r = 0; r < kr; ++r)
        for (uint32_t c = 0; c < kc; ++c)
            cells._cells[kBinCount * row.bin[r] + col.bin[c]] = static_cast<float>(joint[r * kc + c]);
    const long double I = mutual_information(row.hist, col.hist, &cells, run.scale, run.offset);
    const long double score = I / H;
    out.upper[i] = mi_score_cell(score);
    if (std::fabs(static_cast<float>(score)) > run.threshold) out.links[i / 64] |= uint64_t{1} << (i % 64);
}

namespace {

// Tables the engine cannot bin exactly as the reference reads them go to
// the reference: genes of differing lengths, no samples, or counts beyond
// what a float joint cell holds.
bool engine_can_score(GeneTable gs, uint32_t n)
{
    const uint32_t N = gs[0]._ncols;
    if (N == 0 || N >= kMiSampleLimit) return false;
    for (uint32_t k = 0; k < n; ++k)
        if (gs[k]._values == nullptr || gs[k]._ncols != N) return false;
    return true;
}

// Fills the matrix from a prepared table: each worker takes a few rows at a
// time, longest first, scores their upper cells in place and copies the
// linked ones below the diagonal.
bool fill_matrix(const MiPreparedTable& prepared, float threshold, AssocMatrix MI, const MiSettings& settings,
                 MiKernelChoice kernel_choice)
{
    MiRun run = prepared.run();
    mi_set_link_rule(run, threshold);
    const uint32_t n = run.n;
    const uint32_t rows = n - 1;
    const uint32_t step = mi_rows_per_task(run.words);
    const MiRowKernel kernel = mi_row_kernel(kernel_choice);
    const uint32_t words = (n + 63) / 64;
    std::atomic<uint32_t> next{0};
    MiProgress progress;
    auto work = [&] {
        std::vector<uint64_t> links(uint64_t{step} * words);
        MiScratchRoom room(run, step);
        const MiRowScratch scratch = room.scratch();
        MiRowOut out[kMiMostRowsPerTask];
        while (!progress.stopped()) {
            const uint32_t first = next.fetch_add(step, std::memory_order_relaxed);
            if (first >= rows) break;
            const uint32_t count = rows - first < step ? rows - first : step;
            std::fill(links.begin(), links.end(), 0);
            for (uint32_t r = 0; r < count; ++r) out[r] = MiRowOut{MI[first + r], links.data() + uint64_t{r} * words};
            kernel(run, first, count, out, scratch);
            for (uint32_t r = 0; r < count; ++r) {
                const uint32_t j = first + r;
                const uint64_t* bits = out[r].links;
                for (uint32_t w = (j + 1) / 64; w < words; ++w)
                    for (uint64_t word = bits[w]; word != 0; word &= word - 1) {
                        const uint32_t i = w * 64 + static_cast<uint32_t>(__builtin_ctzll(word));
                        MI[i][j] = MI[j][i];
                    }
            }
            progress.add(mi_rows_pairs(n, first, count));
        }
    };
    const uint64_t total = uint64_t{n} * (n - 1) / 2;
    return mi_run_workers(work, mi_worker_count(settings._threads, (rows + step - 1) / step), settings, progress, total);
}

}  // namespace

void init_mi_settings(MiSettings* settings) { *settings = MiSettings{1, nullptr, nullptr}; }

void build_mi_matrix(GeneTable gs, const uint32_t& sz, const float& threshold, AssocMatrix MI)
{
    MiSettings settings;
    init_mi_settings(&settings);
    build_mi_matrix_with(gs, sz, threshold, MI, settings);
}

bool build_mi_matrix_with(GeneTable gs, const uint32_t& sz, const float& threshold, AssocMatrix MI,
                          const MiSettings& settings)
{
    return mi_build_matrix(gs, sz, threshold, MI, settings, MiEngineChoice{});
}

bool mi_build_matrix(GeneTable gs, uint32_t sz, float threshold, AssocMatrix MI, const MiSettings& settings,
                     const MiEngineChoice& choice)
{
    REQUIRE(sz > 0);
    REQUIRE(NULL != gs);
    REQUIRE(NULL != MI);
    REQUIRE(NULL != *MI);
    const uint32_t n = sz;
    if (n == 1) return true;
    if (!engine_can_score(gs, n)) {
        build_mi_matrix_reference(gs, sz, threshold, MI);
        return true;
    }
    BinnedTable* table = bin_gene_table(gs, sz);
    const bool complete = mi_build_matrix_binned(*table, threshold, MI, settings, choice);
    free_binned_table(table);
    return complete;
}

bool build_mi_matrix_binned(const BinnedTable* table, const float& threshold, AssocMatrix MI,
                            const MiSettings& settings)
{
    REQUIRE(NULL != table);
    REQUIRE(NULL != MI);
    return mi_build_matrix_binned(*table, threshold, MI, settings, MiEngineChoice{});
}

bool mi_build_matrix_binned(const BinnedTable& table, float threshold, AssocMatrix MI, const MiSettings& settings,
                            const MiEngineChoice& choice)
{
    if (table.n < 2) return true;
    const MiPreparedTable prepared(table, MiPrepareFor::Matrix, choice.forms);
    return fill_matrix(prepared, threshold, MI, settings, choice.kernel);
}
