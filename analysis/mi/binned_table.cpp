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
}

void BinnedTableBuilder::lay_out_exceptions()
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
    table_.samples.resize(exceptions);
    table_.bins.resize(exceptions);
}
