#include "synthetic_network.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "report/report_inputs.h"
#include "splitmix_random.h"

namespace {

std::vector<NetworkGene> synthetic_genes(uint32_t genes, Random& random)
{
    std::vector<NetworkGene> list(genes);
    for (uint32_t g = 0; g < genes; ++g) {
        std::string id = std::to_string(100000000000ull + g * 7919ull % 100000000000ull);
        list[g]._id = "ENSG" + id.substr(1);
        list[g]._name = "GENE" + std::to_string(g + 1);
        list[g]._entropy = random.uniform(0.2, 3.6);
        list[g]._outside_share = std::clamp(0.04 + 0.22 * list[g]._entropy + 0.05 * random.normal(), 0.002, 0.95);
    }
    return list;
}

// The pairs as first << 32 | second, first < second.
uint64_t pair_key(uint32_t a, uint32_t b)
{
    return a < b ? uint64_t{a} << 32 | b : uint64_t{b} << 32 | a;
}

void add_module_pairs(uint32_t genes, uint64_t wanted, Random& random, std::vector<uint64_t>& keys)
{
    std::vector<uint32_t> order(genes);
    std::iota(order.begin(), order.end(), 0u);
    for (uint32_t i = genes; i > 1; --i) std::swap(order[i - 1], order[random.next() % i]);
    uint32_t at = 0;
    while (keys.size() < wanted && at + 10 <= genes) {
        const uint32_t size = std::min<uint32_t>(10 + random.next() % 111, genes - at);
        for (uint32_t i = 0; i < size; ++i)
            for (uint32_t j = i + 1; j < size; ++j)
                if (random.uniform() < 0.5) keys.push_back(pair_key(order[at + i], order[at + j]));
        at += size;
    }
}

void add_weighted_pairs(uint32_t genes, uint64_t count, Random& random, std::vector<uint64_t>& keys)
{
    // Weights falling as rank^-0.8 over a random order of the genes: a few hubs.
    std::vector<uint32_t> order(genes);
    std::iota(order.begin(), order.end(), 0u);
    for (uint32_t i = genes; i > 1; --i) std::swap(order[i - 1], order[random.next() % i]);
    std::vector<double> cumulative(genes);
    double total = 0;
    for (uint32_t r = 0; r < genes; ++r) cumulative[r] = total += std::pow(r + 1.0, -0.8);
    const auto draw = [&] {
        const double u = random.uniform() * total;
        const size_t r = std::lower_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin();
        return order[std::min<size_t>(r, genes - 1)];
    };
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t a = draw(), b = draw();
        if (a != b) keys.push_back(pair_key(a, b));
    }
}

// Benjamini-Hochberg q values over `tests` tests, of which these are the
// smallest p values.
void set_q_values(std::vector<NetworkLink>& links, double tests)
{
    std::vector<uint32_t> order(links.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return links[a]._p < links[b]._p; });
    double running = 1;
    for (size_t k = order.size(); k-- > 0;) {
        running = std::min(running, links[order[k]]._p * tests / double(k + 1));
        links[order[k]]._q = running;
    }
}

}  // namespace

SyntheticNetwork synthetic_network(uint32_t genes, uint64_t links, uint64_t seed, bool with_p_values)
{
    Random random(seed);
    SyntheticNetwork network;
    network._genes = synthetic_genes(genes, random);
    std::vector<uint64_t> keys;
    keys.reserve(links + links / 4);
    if (genes >= 2) {
        add_module_pairs(genes, links / 2, random, keys);
        const size_t modules = keys.size();
        add_weighted_pairs(genes, links - std::min<uint64_t>(links, modules), random, keys);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    network._links.reserve(keys.size());
    for (const uint64_t key : keys) {
        NetworkLink link{uint32_t(key >> 32), uint32_t(key), 0, 0, 0, NAN, NAN};
        const double h1 = network._genes[link._first]._entropy, h2 = network._genes[link._second]._entropy;
        link._mi_bits = std::min(h1, h2) * random.uniform(0.5, 1.0);
        link._score = static_cast<int8_t>(std::min(100.0, std::round(100 * link._mi_bits / h1)));
        link._reverse_score = static_cast<int8_t>(std::min(100.0, std::round(100 * link._mi_bits / h2)));
        if (with_p_values) link._p = std::pow(10.0, -random.uniform(2, 14) * link._mi_bits / std::min(h1, h2));
        network._links.push_back(link);
    }
    if (with_p_values) set_q_values(network._links, double(genes) * (genes - 1) / 2);
    return network;
}

namespace {

// 17 x 17 counts of `samples` samples for a strong link: the first gene
// spread over a few bins around `centre`, the second following it.
std::array<uint32_t, 289> joint_counts(uint32_t samples, int centre, Random& random)
{
    std::array<uint32_t, 289> counts{};
    const int shift = static_cast<int>(random.next() % 5) - 2;
    for (uint32_t s = 0; s < samples; ++s) {
        const int first = std::clamp(static_cast<int>(std::lround(centre + 1.3 * random.normal())), 0, 16);
        int second = first + shift;
        if (random.uniform() < 0.12) second += static_cast<int>(random.next() % 3) - 1;
        counts[17 * first + std::clamp(second, 0, 16)] += 1;
    }
    return counts;
}

void fill_scores(RunReport& report, const SyntheticNetwork& network, Random& random)
{
    const uint64_t genes = network._genes.size();
    const uint64_t pairs = genes * (genes - (genes > 0)) / 2;
    const uint64_t background = pairs - std::min<uint64_t>(pairs, network._links.size());
    // Scores of the pairs not listed fall off fast from 0; each listed link
    // adds its own.
    double weights[51], total = 0;
    for (int s = 0; s <= 50; ++s) total += weights[s] = std::exp(-s / 6.0) + 2e-5;
    for (int s = 0; s <= 50; ++s) report._score_counts[s] = uint64_t(std::llround(background * weights[s] / total));
    for (const NetworkLink& link : network._links) report._score_counts[std::clamp<int>(link._score, 0, 100)] += 1;
    report._null_expected.assign(101, 0.0);
    for (int s = 0; s <= 100; ++s) report._null_expected[s] = pairs * std::exp(-s / 4.5) * (1 - std::exp(-1 / 4.5));
    uint64_t above = 0;
    for (int t = 100; t >= 0; --t) {
        report._links_by_threshold[t] = above;
        above += report._score_counts[t];
    }
    // Linked genes: counted from the links above 50, estimated below.
    for (int t = 50; t <= 100; ++t) {
        std::vector<uint8_t> linked(genes, 0);
        for (const NetworkLink& link : network._links)
            if (link._score > t) linked[link._first] = linked[link._second] = 1;
        report._genes_by_threshold[t] = std::accumulate(linked.begin(), linked.end(), uint64_t{0});
    }
    for (int t = 0; t < 50; ++t) {
        const double estimate = genes * (1 - std::exp(-2.0 * double(report._links_by_threshold[t]) / double(genes)));
        report._genes_by_threshold[t] =
            std::max<uint64_t>(report._genes_by_threshold[50], uint64_t(std::llround(estimate)));
    }
    // Entropy of the first gene by score: 41 bins of 0.1 bits by 101 scores.
    report._entropy_edges.clear();
    for (int e = 0; e <= 41; ++e) report._entropy_edges.push_back(e * 0.1);
    report._score_edges.clear();
    for (int s = 0; s <= 101; ++s) report._score_edges.push_back(s - 0.5);
    report._entropy_score_counts.assign(41 * 101, 0);
    for (int s = 0; s <= 50; ++s) {
        // Higher scores lean on lower entropies: the artefact the figure shows.
        const double centre = std::max(0.35, 2.3 - s * 0.04);
        const uint64_t count = report._score_counts[s];
        for (int draw = 0; draw < 400; ++draw) {
            const int e = std::clamp(static_cast<int>((centre + 0.6 * random.normal()) * 10), 0, 40);
            report._entropy_score_counts[e * 101 + s] += count / 400 + (uint64_t(draw) < count % 400);
        }
    }
    for (const NetworkLink& link : network._links) {
        const int e = std::clamp(static_cast<int>(network._genes[link._first]._entropy * 10), 0, 40);
        report._entropy_score_counts[e * 101 + std::clamp<int>(link._score, 0, 100)] += 1;
    }
}

}  // namespace

RunReport synthetic_report(const SyntheticNetwork& network, uint32_t samples, bool fdr, uint64_t seed)
{
    Random random(seed);
    RunReport report;
    ReportRunFacts& run = report._run;
    const uint64_t genes = network._genes.size();
    run._version = "1.0.0";
    run._command_line = std::string("tolbrane -i expression.txt ") + (fdr ? "--fdr=0.05" : "-s 0.5") +
                        " --report=expression.html --graphml=expression.graphml";
    run._input = "expression.txt";
    run._genes = genes;
    run._samples = samples;
    run._zero_share = 0.0123;
    run._missing_share = 0.0207;
    run._constant_genes = genes / 100;
    run._threshold = fdr ? NAN : 0.5;
    run._fdr_level = fdr ? 0.05 : NAN;
    run._threads = 2;
    run._seconds = 0.41;
    run._peak_bytes = 22400000;
    run._links = network._links.size();
    const std::vector<uint32_t> degrees = link_degrees(network._links, static_cast<uint32_t>(genes));
    run._linked_genes = uint64_t(std::count_if(degrees.begin(), degrees.end(), [](uint32_t d) { return d > 0; }));
    fill_scores(report, network, random);
    fill_report_network(report, network._links, network._genes);

    std::vector<uint32_t> strongest(network._links.size());
    std::iota(strongest.begin(), strongest.end(), 0u);
    const size_t shown = std::min<size_t>(kReportJointTables, strongest.size());
    std::partial_sort(strongest.begin(), strongest.begin() + shown, strongest.end(), [&](uint32_t a, uint32_t b) {
        const NetworkLink &x = network._links[a], &y = network._links[b];
        return x._score != y._score ? x._score > y._score : x._mi_bits > y._mi_bits;
    });
    for (size_t t = 0; t < shown; ++t) {
        const NetworkLink& link = network._links[strongest[t]];
        ReportJointTable table;
        table._first = report_gene(network._genes[link._first], degrees[link._first]);
        table._second = report_gene(network._genes[link._second], degrees[link._second]);
        table._score = link._score;
        table._mi_bits = link._mi_bits;
        table._counts = joint_counts(samples, 3 + static_cast<int>(random.next() % 9), random);
        table._first_bins = table._second_bins = fixed_bin_labels();
        report._joint_tables.push_back(table);
    }
    if (fdr) {
        std::vector<double> q;
        for (const NetworkLink& link : network._links) q.push_back(link._q);
        std::sort(q.begin(), q.end());
        for (size_t k = 0; k < q.size(); ++k)
            if (k + 1 == q.size() || q[k + 1] != q[k]) report._links_by_q.push_back({q[k], k + 1});
    }
    return report;
}
