// The fast mutual-information engine behind build_mi_matrix: the table is
// binned once, the pairs are scored by the kernel the processor supports, and
// the rows are shared out among worker threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "always_assert.h"
#include "mi_cell.h"
#include "mi_dispatch.h"
#include "mi_engine_data.h"
#include "mi_prepare.h"
#include "p_libadvdata.h"

#define REQUIRE(expression) ALWAYS_ASSERT_TEXT("p_libadvdata", expression, #expression)

float mi_entropy(const MiRun& run, uint32_t j)
{
    const GeneHistogram& hist = run.exact[j].hist;
    JointHistogram joint{};
    for (uint32_t bin = 0; bin < kBinCount; ++bin) joint._cells[kBinCount * bin + bin] = static_cast<float>(hist._hist[bin]);
    return static_cast<float>(mutual_information(hist, hist, &joint, run.scale, run.offset));
}

void mi_exact_pair(const MiRun& run, uint32_t j, uint32_t i, const uint32_t* joint, float H)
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
    run.MI[j][i] = mi_score_cell(score);
    if (std::fabs(static_cast<float>(score)) > run.threshold) run.MI[i][j] = run.MI[j][i];
}

namespace {

// Tables the engine cannot prepare exactly as the reference reads them go to
// the reference: genes of differing lengths, no samples, or counts beyond
// what a float joint cell holds.
bool engine_can_score(GeneTable gs, uint32_t n)
{
    const uint32_t N = gs[0]._ncols;
    if (N == 0 || N >= (1u << 24)) return false;
    for (uint32_t k = 0; k < n; ++k)
        if (gs[k]._values == nullptr || gs[k]._ncols != N) return false;
    return true;
}

void set_link_rule(MiRun& run, float threshold)
{
    run.threshold = threshold;
    run.link_above = 0.0;
    if (std::isnan(threshold) || threshold == INFINITY) {
        run.link_mode = kLinkNever;
    } else if (threshold < 0.0f) {
        run.link_mode = kLinkAlways;
    } else {
        // A score links when its magnitude, rounded to float, exceeds the
        // threshold: when it lies above the midpoint to the next float.
        run.link_mode = kLinkAbove;
        const float next = std::nextafter(threshold, INFINITY);
        run.link_above = std::isinf(next) ? static_cast<double>(threshold) + 0x1p103
                                          : (static_cast<double>(threshold) + static_cast<double>(next)) / 2;
    }
}

uint32_t worker_count(int32_t requested, uint32_t rows)
{
    const uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const int64_t cap = std::min<int64_t>(rows, int64_t{hardware} * 4);
    return static_cast<uint32_t>(std::clamp<int64_t>(requested, 1, std::max<int64_t>(cap, 1)));
}

// Hands rows out a few at a time, longest first, to whichever worker asks.
class RowDealer {
public:
    RowDealer(const MiRun& run, MiRowKernel kernel) : run_(run), kernel_(kernel) {}

    void work()
    {
        const uint32_t rows = run_.n - 1;
        const uint32_t step = mi_rows_per_task(run_.words);
        while (!stop_.load(std::memory_order_relaxed)) {
            const uint32_t first = next_.fetch_add(step, std::memory_order_relaxed);
            if (first >= rows) break;
            const uint32_t count = rows - first < step ? rows - first : step;
            kernel_(run_, first, count);
            // Row j has rows - j pairs.
            done_.fetch_add(uint64_t{count} * (rows - first) - uint64_t{count} * (count - 1) / 2,
                            std::memory_order_relaxed);
        }
    }

    uint64_t done() const { return done_.load(std::memory_order_relaxed); }
    void stop() { stop_.store(true); }
    bool stopped() const { return stop_.load(); }

private:
    const MiRun& run_;
    MiRowKernel kernel_;
    std::atomic<uint32_t> next_{0};
    std::atomic<uint64_t> done_{0};
    std::atomic<bool> stop_{false};
};

// Runs the workers; the calling thread reports progress about ten times a
// second and stops them when the callback says so. Returns false when stopped.
bool run_workers(RowDealer& dealer, uint32_t workers, const MiSettings& settings, uint64_t total)
{
    std::mutex mutex;
    std::condition_variable finished;
    uint32_t running = 0;
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < workers; ++t) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        try {
            threads.emplace_back([&] {
                dealer.work();
                const std::lock_guard<std::mutex> lock(mutex);
                --running;
                finished.notify_all();
            });
        } catch (const std::system_error&) {
            const std::lock_guard<std::mutex> lock(mutex);
            --running;
            break;  // fewer threads than asked for still finish the work
        }
    }
    if (threads.empty()) dealer.work();
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
        if (finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) break;
        lock.unlock();
        if (settings._progress != nullptr && !dealer.stopped() &&
            !settings._progress(settings._context, dealer.done(), total))
            dealer.stop();
        lock.lock();
    }
    lock.unlock();
    for (std::thread& thread : threads) thread.join();
    return !dealer.stopped();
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

    const MiPreparedTable prepared(gs, n);
    MiRun run = prepared.run();
    run.MI = MI;
    set_link_rule(run, threshold);

    const uint32_t rows = n - 1;
    const uint64_t total = uint64_t{n} * (n - 1) / 2;
    const uint32_t workers = worker_count(settings._threads, rows);
    RowDealer dealer(run, mi_row_kernel());
    if (settings._progress != nullptr && !settings._progress(settings._context, 0, total)) return false;
    if (workers == 1 && settings._progress == nullptr) {
        dealer.work();
        return true;
    }
    return run_workers(dealer, workers, settings, total);
}
