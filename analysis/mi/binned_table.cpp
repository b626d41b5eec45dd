#include "binned_table.h"

#include <algorithm>

#include "mi_prepare.h"

BinnedTable::BinnedTable() = default;
BinnedTable::~BinnedTable() = default;

const MiPreparedTable& BinnedTable::prepared_for_links() const
{
    std::call_once(prepared_once_, [this] { prepared_ = std::make_unique<MiPreparedTable>(*this, MiPrepareFor::Links); });
    return *prepared_;
}

BinnedTableBuilder::BinnedTableBuilder(BinnedTable& table, uint32_t genes, uint32_t samples) : table_(table)
{
    table_.n = 0;
    table_.N = samples;
    table_.counts.clear();
    table_.counts.reserve(uint64_t{genes} * kBinCount);
    table_.dominant.clear();
    table_.dominant.reserve(genes);
    table_.starts.assign(1, 0);
    table_.starts.reserve(uint64_t{genes} + 1);
    table_.samples.clear();
    table_.bins.clear();
    (void)genes;
}

void BinnedTableBuilder::reserve_exceptions(uint64_t exceptions)
{
    table_.samples.reserve(exceptions);
    table_.bins.reserve(exceptions);
}

uint32_t exceptions_of_counts(const uint32_t* gene_counts, uint32_t N)
{
    return N - *std::max_element(gene_counts, gene_counts + kBinCount);
}

void BinnedTableBuilder::add_counted_gene(const uint32_t* gene_counts)
{
    uint32_t dominant = 0;
    for (uint32_t bin = 1; bin < kBinCount; ++bin)
        if (gene_counts[bin] > gene_counts[dominant]) dominant = bin;
    table_.counts.insert(table_.counts.end(), gene_counts, gene_counts + kBinCount);
    table_.dominant.push_back(static_cast<uint8_t>(dominant));
    ++table_.n;
}

void BinnedTableBuilder::add_gene(const uint8_t* bin_of_sample)
{
    const uint32_t N = table_.N;
    uint32_t gene_counts[kBinCount] = {};
    for (uint32_t s = 0; s < N; ++s) ++gene_counts[bin_of_sample[s]];
    add_counted_gene(gene_counts);
    const uint8_t dominant = table_.dominant.back();
    for (uint32_t s = 0; s < N; ++s) {
        if (bin_of_sample[s] == dominant) continue;
        table_.samples.push_back(s);
        table_.bins.push_back(bin_of_sample[s]);
    }
    table_.starts.push_back(table_.samples.size());
}

void BinnedTableBuilder::add_sparse_gene(const uint32_t* listed_samples, const uint8_t* listed_bins, uint64_t listed,
                                         uint8_t others)
{
    const uint32_t N = table_.N;
    uint32_t gene_counts[kBinCount] = {};
    for (uint64_t e = 0; e < listed; ++e) ++gene_counts[listed_bins[e]];
    gene_counts[others] += N - static_cast<uint32_t>(listed);
    add_counted_gene(gene_counts);
    const uint8_t dominant = table_.dominant.back();
    // The samples between listed ones fall in `others`: exceptions only when
    // that is not the dominant bin.
    uint32_t next = 0;
    auto unlisted_up_to = [&](uint32_t end) {
        if (others != dominant)
            for (uint32_t s = next; s < end; ++s) {
                table_.samples.push_back(s);
                table_.bins.push_back(others);
            }
    };
    for (uint64_t e = 0; e < listed; ++e) {
        unlisted_up_to(listed_samples[e]);
        next = listed_samples[e] + 1;
        if (listed_bins[e] == dominant) continue;
        table_.samples.push_back(listed_samples[e]);
        table_.bins.push_back(listed_bins[e]);
    }
    unlisted_up_to(N);
    table_.starts.push_back(table_.samples.size());
}
