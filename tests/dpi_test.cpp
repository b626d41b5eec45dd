#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "network/dpi.h"
#include "splitmix_random.h"

namespace {

NetworkLink link(uint32_t first, uint32_t second, double mi)
{
    return NetworkLink{first, second, 100, 100, mi, NAN, NAN};
}

// The flags both filters give, after checking that they agree and that the
// fast one gives the same on 1 to 4 threads.
std::vector<uint8_t> kept(const std::vector<NetworkLink>& links, uint32_t genes, double tolerance)
{
    DpiResult reference;
    EXPECT_TRUE(dpi_filter_reference(links, genes, tolerance, reference));
    for (const int threads : {1, 2, 3, 4}) {
        DpiResult fast;
        EXPECT_TRUE(dpi_filter(links, genes, tolerance, threads, fast));
        EXPECT_EQ(fast._keep, reference._keep) << threads << " threads";
        EXPECT_EQ(fast._removed, reference._removed);
    }
    return reference._keep;
}

TEST(Dpi, ChainOfThreeLosesOnlyItsIndirectLink)
{
    // a -> b -> c: MI(a, c) is below both direct links.
    const std::vector<NetworkLink> links = {link(0, 1, 1.0), link(0, 2, 0.5), link(1, 2, 0.9)};
    EXPECT_EQ(kept(links, 3, 0.0), (std::vector<uint8_t>{1, 0, 1}));
    // The tolerance spares a link within (1 - tolerance) of the weaker direct one.
    EXPECT_EQ(kept(links, 3, 0.4), (std::vector<uint8_t>{1, 0, 1}));  // 0.5 < 0.6 x 0.9
    EXPECT_EQ(kept(links, 3, 0.5), (std::vector<uint8_t>{1, 1, 1}));  // 0.5 >= 0.5 x 0.9
}

TEST(Dpi, TiesAndNaNRemoveNothing)
{
    EXPECT_EQ(kept({link(0, 1, 0.7), link(0, 2, 0.7), link(1, 2, 0.7)}, 3, 0.0), (std::vector<uint8_t>(3, 1)));
    // The two weaker links tie: neither is below the other.
    EXPECT_EQ(kept({link(0, 1, 1.0), link(0, 2, 0.5), link(1, 2, 0.5)}, 3, 0.0), (std::vector<uint8_t>(3, 1)));
    // A NaN neither goes nor makes another go, whichever side it is on.
    EXPECT_EQ(kept({link(0, 1, NAN), link(0, 2, 0.1), link(1, 2, 0.9)}, 3, 0.0), (std::vector<uint8_t>(3, 1)));
    EXPECT_EQ(kept({link(0, 1, 0.9), link(0, 2, 0.1), link(1, 2, NAN)}, 3, 0.0), (std::vector<uint8_t>(3, 1)));
}

TEST(Dpi, EveryTriangleIsJudgedBeforeAnyRemoval)
{
    // (1, 2) goes because of gene 3; (0, 1) still goes because of gene 2,
    // although one of the links that judge it is removed itself.
    const std::vector<NetworkLink> links = {link(0, 1, 0.5), link(0, 2, 0.9), link(1, 2, 0.6), link(1, 3, 0.95),
                                            link(2, 3, 0.9)};
    EXPECT_EQ(kept(links, 4, 0.0), (std::vector<uint8_t>{0, 1, 0, 1, 1}));
}

// MI in bits of two binned value lists, from their joint counts.
double plug_in_mi(const std::vector<int>& a, const std::vector<int>& b)
{
    std::array<double, 289> joint{};
    std::array<double, 17> pa{}, pb{};
    const double n = double(a.size());
    for (size_t s = 0; s < a.size(); ++s) {
        joint[17 * a[s] + b[s]] += 1 / n;
        pa[a[s]] += 1 / n;
        pb[b[s]] += 1 / n;
    }
    double mi = 0;
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 17; ++c)
            if (joint[17 * r + c] > 0) mi += joint[17 * r + c] * std::log2(joint[17 * r + c] / (pa[r] * pb[c]));
    return mi;
}

TEST(Dpi, PlantedChainInBinnedDataKeepsTheDirectLinks)
{
    // b copies a's bin in 80% of samples, c copies b's; the other genes are
    // noise. Every pair is listed, so every triangle is there to judge.
    Random random(11);
    constexpr int kSamples = 2000, kGenes = 6;
    std::vector<std::vector<int>> bins(kGenes, std::vector<int>(kSamples));
    for (int s = 0; s < kSamples; ++s) {
        bins[0][s] = 2 + int(random.next() % 10);
        bins[1][s] = random.uniform() < 0.8 ? bins[0][s] : 2 + int(random.next() % 10);
        bins[2][s] = random.uniform() < 0.8 ? bins[1][s] : 2 + int(random.next() % 10);
        for (int g = 3; g < kGenes; ++g) bins[g][s] = 2 + int(random.next() % 10);
    }
    std::vector<NetworkLink> links;
    for (uint32_t i = 0; i < kGenes; ++i)
        for (uint32_t j = i + 1; j < kGenes; ++j) links.push_back(link(i, j, plug_in_mi(bins[i], bins[j])));
    const std::vector<uint8_t> keep = kept(links, kGenes, 0.0);
    EXPECT_EQ(keep[0], 1);  // a-b
    EXPECT_EQ(keep[1], 0);  // a-c
    EXPECT_EQ(keep[kGenes - 1], 1);  // b-c
}

struct RandomGraph {
    uint32_t genes;
    double density;   // share of pairs linked (before the skew)
    bool skewed;      // the first few genes linked ten times as often: hubs
    bool tied_mi;     // MI from three values only
    double tolerance;
};

std::vector<NetworkLink> random_links(const RandomGraph& graph, uint64_t seed)
{
    Random random(seed);
    std::vector<NetworkLink> links;
    for (uint32_t i = 0; i < graph.genes; ++i)
        for (uint32_t j = i + 1; j < graph.genes; ++j) {
            const auto hub = [&](uint32_t g) { return graph.skewed ? 1 + 9 * std::exp(-g / 4.0) : 1.0; };
            if (random.uniform() >= graph.density * hub(i) * hub(j)) continue;
            const double mi = graph.tied_mi ? 0.5 * double(1 + random.next() % 3) : random.uniform(0, 3);
            links.push_back(link(i, j, mi));
        }
    return links;
}

TEST(Dpi, FastFilterMatchesTheReferenceOnRandomGraphs)
{
    const RandomGraph graphs[] = {
        {40, 0.05, false, false, 0.0}, {40, 0.05, false, true, 0.0},  {120, 0.1, false, false, 0.1},
        {120, 0.1, true, false, 0.0},  {120, 0.1, true, true, 0.2},   {60, 0.5, false, false, 0.0},
        {60, 0.5, false, true, 0.05},  {60, 0.9, false, false, 0.3},  {60, 0.9, true, true, 0.0},
        {200, 0.02, true, false, 0.0}, {200, 0.02, true, false, 0.99}, {30, 1.0, false, false, 0.0},
        // Several thousand links: more than one task, a hub's links split among them.
        {300, 0.15, false, false, 0.0}, {300, 0.25, true, true, 0.1},
    };
    uint64_t removed = 0, total = 0;
    for (size_t g = 0; g < std::size(graphs); ++g) {
        const std::vector<NetworkLink> links = random_links(graphs[g], 100 + g);
        SCOPED_TRACE(::testing::Message() << "graph " << g << ": " << links.size() << " links");
        const std::vector<uint8_t> keep = kept(links, graphs[g].genes, graphs[g].tolerance);
        ASSERT_EQ(keep.size(), links.size());
        total += links.size();
        removed += uint64_t(std::count(keep.begin(), keep.end(), 0));
    }
    // The graphs call for both outcomes, often.
    EXPECT_GT(removed, total / 10);
    EXPECT_LT(removed, total - total / 10);
}

TEST(Dpi, InputsOutOfThePairListsOrderAreRefused)
{
    const std::vector<std::vector<NetworkLink>> refused = {
        {link(0, 2, 1), link(0, 1, 1)},  // out of order
        {link(0, 1, 1), link(0, 1, 1)},  // twice
        {link(1, 1, 1)},                 // a gene with itself
        {link(2, 1, 1)},                 // first after second
        {link(0, 3, 1)},                 // beyond the genes
    };
    for (const std::vector<NetworkLink>& links : refused) {
        DpiResult fast, reference;
        EXPECT_FALSE(dpi_filter(links, 3, 0.0, 2, fast));
        EXPECT_FALSE(dpi_filter_reference(links, 3, 0.0, reference));
        EXPECT_TRUE(fast._keep.empty());
    }
    DpiResult result;
    for (const double tolerance : {-0.1, 1.0, double(NAN)}) EXPECT_FALSE(dpi_filter({}, 3, tolerance, 1, result));
    EXPECT_TRUE(dpi_filter({}, 0, 0.0, 2, result));
    EXPECT_EQ(result._removed, 0u);
}

}  // namespace
