#include "binned_measures.h"

#include <algorithm>
#include <cmath>
#include <thread>

double binned_entropy_bits(const uint32_t* counts, uint32_t samples)
{
    if (samples == 0) return NAN;
    double h = 0;
    for (uint32_t b = 0; b < kBinCount; ++b) {
        if (counts[b] == 0) continue;
        const double p = double(counts[b]) / samples;
        h -= p * std::log2(p);
    }
    return h + 0.0;  // no negative zero for a constant gene
}

std::array<uint32_t, 289> binned_joint_counts(const BinnedTable& table, uint32_t a, uint32_t b)
{
    // Every sample starts in the cell of both main bins; a sample that is an
    // exception of either gene moves to its own cell. The exceptions are
    // walked in sample order, merged.
    std::array<uint32_t, 289> joint{};
    const uint32_t main_a = table.dominant[a], main_b = table.dominant[b];
    joint[17 * main_a + main_b] = table.N;
    const uint32_t *samples_a = table.samples_of(a), *samples_b = table.samples_of(b);
    const uint8_t *bins_a = table.bins.data() + table.starts[a], *bins_b = table.bins.data() + table.starts[b];
    const uint64_t end_a = table.starts[a + 1] - table.starts[a], end_b = table.starts[b + 1] - table.starts[b];
    uint64_t ea = 0, eb = 0;
    while (ea < end_a || eb < end_b) {
        const uint32_t sa = ea < end_a ? samples_a[ea] : UINT32_MAX;
        const uint32_t sb = eb < end_b ? samples_b[eb] : UINT32_MAX;
        const uint32_t s = std::min(sa, sb);
        const uint32_t bin_a = sa == s ? bins_a[ea++] : main_a;
        const uint32_t bin_b = sb == s ? bins_b[eb++] : main_b;
        --joint[17 * main_a + main_b];
        ++joint[17 * bin_a + bin_b];
    }
    return joint;
}

double joint_table_mi_bits(const std::array<uint32_t, 289>& joint, uint32_t samples)
{
    if (samples == 0) return NAN;
    std::array<double, 17> rows{}, columns{};
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 17; ++c) {
            rows[r] += joint[17 * r + c];
            columns[c] += joint[17 * r + c];
        }
    const double n = samples;
    double mi = 0;
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 17; ++c) {
            const double j = joint[17 * r + c];
            if (j > 0) mi += j / n * std::log2(j * n / (rows[r] * columns[c]));
        }
    return std::max(mi, 0.0);
}

std::vector<NetworkGene> binned_network_genes(const BinnedTable& binned, const InputTable& table)
{
    std::vector<NetworkGene> genes(binned.n);
    for (uint32_t g = 0; g < binned.n; ++g) {
        const uint32_t* counts = &binned.counts[size_t{g} * kBinCount];
        genes[g]._id = table.id(g);
        genes[g]._name = table.name(g);
        genes[g]._entropy = binned_entropy_bits(counts, binned.N);
        genes[g]._outside_share =
            binned.N == 0 ? NAN : double(binned.N - counts[binned.dominant[g]]) / binned.N;
    }
    return genes;
}

namespace {

// round(100 x mi / h) as the pair list's cells hold it: 0 when undefined.
int8_t percent_score(double mi, double h)
{
    const double score = std::round(100 * mi / h);
    return std::isfinite(score) ? static_cast<int8_t>(std::clamp(score, 0.0, 100.0)) : 0;
}

}  // namespace

std::vector<NetworkLink> measured_links(const BinnedTable& binned, std::span<const MiLink> links,
                                        std::span<const NetworkGene> genes, int32_t threads)
{
    std::vector<NetworkLink> out(links.size());
    const auto measure = [&](size_t begin, size_t end) {
        for (size_t e = begin; e < end; ++e) {
            const MiLink& link = links[e];
            const double mi = joint_table_mi_bits(binned_joint_counts(binned, link._first, link._second), binned.N);
            out[e] = NetworkLink{link._first, link._second, link._score,
                                 percent_score(mi, genes[link._second]._entropy), mi, NAN, NAN};
        }
    };
    const size_t workers = std::clamp<size_t>(threads, 1, std::max<size_t>(1, links.size() / 4096));
    std::vector<std::thread> pool;
    const size_t share = (links.size() + workers - 1) / workers;
    for (size_t w = 1; w < workers; ++w)
        pool.emplace_back(measure, std::min(links.size(), w * share), std::min(links.size(), (w + 1) * share));
    measure(0, std::min(links.size(), share));
    for (std::thread& t : pool) t.join();
    return out;
}
