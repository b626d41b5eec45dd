#include "binned_table.h"

#include <algorithm>

#include "mi_prepare.h"

BinnedTable::BinnedTable() = default;
BinnedTable::~BinnedTable() = default;

const MiPreparedTable& BinnedTable::prepared_for_links(int32_t threads) const
{
    std::call_once(prepared_once_, [this, threads] {
        prepared_ = std::make_unique<MiPreparedTable>(*this, MiPrepareFor::Links, MiGeneForms::Cheapest, threads);
    });
    return *prepared_;
}

BinnedTableBuilder::BinnedTableBuilder(BinnedTable& table, uint32_t genes, uint32_t samples) : table_(table)
{
    table_.n = genes;
    table_.N = samples;
    table_.counts.assign(uint64_t{genes} * kBinCount, 0);
    table_.dominant.assign(genes, 0);
    table_.starts.assign(uint64_t{genes} + 1, 0);
    table_.samples.clear();
    table_.bins.clear();
    table_.gene_samples.clear();
}

uint64_t BinnedTableBuilder::choose_dominant_bins()
{
    uint64_t exceptions = 0;
    for (uint32_t g = 0; g < table_.n; ++g) {
        const uint32_t* gene_counts = counts_of(g);
        uint32_t dominant = 0;
        for (uint32_t bin = 1; bin < kBinCount; ++bin)
            if (gene_counts[bin] > gene_counts[dominant]) dominant = bin;
        table_.dominant[g] = static_cast<uint8_t>(dominant);
        table_.starts[g] = exceptions;
        exceptions += table_.N - gene_counts[dominant];
    }
    table_.starts[table_.n] = exceptions;
    return exceptions;
}

void BinnedTableBuilder::lay_out_exceptions()
{
    const uint64_t exceptions = choose_dominant_bins();
    table_.samples.resize(exceptions);
    table_.bins.resize(exceptions);
}

void BinnedTableBuilder::lay_out_exceptions_over(const uint64_t* listed_starts, const uint32_t* listed_samples,
                                                 uint8_t others)
{
    const uint64_t exceptions = choose_dominant_bins();
    own_starts_.resize(table_.n);
    uint64_t own = 0;
    for (uint32_t g = 0; g < table_.n; ++g) {
        const uint64_t count = table_.starts[g + 1] - table_.starts[g];
        if (others == table_.dominant[g] && count == listed_starts[g + 1] - listed_starts[g]) {
            own_starts_[g] = kInPlace;
        } else {
            own_starts_[g] = own;
            own += count;
        }
    }
    table_.samples.resize(own);
    table_.bins.resize(exceptions);
    table_.gene_samples.resize(table_.n);
    for (uint32_t g = 0; g < table_.n; ++g)
        table_.gene_samples[g] = in_place(g) ? listed_samples + listed_starts[g] : own_samples(g);
}
