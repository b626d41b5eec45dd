// Binning the kinds of tables users hold: gene tables, sparse tables, arrays
// of floats and compressed rows.
#include <memory>
#include <vector>

#include "binned_table.h"
#include "p_liblinks.h"

namespace {

bool can_bin(uint32_t samples) { return samples > 0 && samples < kMiSampleLimit; }

// Bins gene after gene, each from value(gene, sample).
template <typename ValueOf>
BinnedTable* bin_dense(uint32_t genes, uint32_t samples, ValueOf value)
{
    auto table = std::make_unique<BinnedTable>();
    BinnedTableBuilder builder(*table, genes, samples);
    uint64_t exceptions = 0;
    for (uint32_t g = 0; g < genes; ++g) {
        uint32_t counts[kBinCount] = {};
        for (uint32_t s = 0; s < samples; ++s) ++counts[value_bin(value(g, s))];
        exceptions += exceptions_of_counts(counts, samples);
    }
    builder.reserve_exceptions(exceptions);
    std::vector<uint8_t> bins(samples);
    for (uint32_t g = 0; g < genes; ++g) {
        for (uint32_t s = 0; s < samples; ++s) bins[s] = static_cast<uint8_t>(value_bin(value(g, s)));
        builder.add_gene(bins.data());
    }
    return table.release();
}

// Bins compressed rows; false for columns out of order or out of range.
bool bin_rows(BinnedTable& table, uint32_t genes, uint32_t samples, const uint64_t* starts, const uint32_t* columns,
              const float* values)
{
    BinnedTableBuilder builder(table, genes, samples);
    uint64_t exceptions = 0;
    for (uint32_t g = 0; g < genes; ++g) {
        const uint64_t first = starts[g], last = starts[g + 1];
        if (last < first || last - first > samples) return false;
        uint32_t counts[kBinCount] = {};
        for (uint64_t e = first; e < last; ++e) ++counts[value_bin(values[e])];
        counts[value_bin(0.0f)] += samples - static_cast<uint32_t>(last - first);
        exceptions += exceptions_of_counts(counts, samples);
    }
    builder.reserve_exceptions(exceptions);
    std::vector<uint8_t> bins;
    for (uint32_t g = 0; g < genes; ++g) {
        const uint64_t first = starts[g], last = starts[g + 1];
        bins.resize(last - first);
        for (uint64_t e = first; e < last; ++e) {
            if (columns[e] >= samples || (e > first && columns[e] <= columns[e - 1])) return false;
            bins[e - first] = static_cast<uint8_t>(value_bin(values[e]));
        }
        builder.add_sparse_gene(columns + first, bins.data(), last - first, static_cast<uint8_t>(value_bin(0.0f)));
    }
    return true;
}

}  // namespace

BinnedTable* bin_gene_table(GeneTable gs, const uint32_t& sz)
{
    if (gs == nullptr || sz == 0) return nullptr;
    const uint32_t N = gs[0]._ncols;
    if (!can_bin(N)) return nullptr;
    for (uint32_t g = 0; g < sz; ++g)
        if (gs[g]._values == nullptr || gs[g]._ncols != N) return nullptr;
    return bin_dense(sz, N, [gs](uint32_t g, uint32_t s) { return gs[g]._values[s]; });
}

BinnedTable* bin_float_values(const float* values, uint32_t genes, uint32_t samples, ptrdiff_t gene_stride,
                              ptrdiff_t sample_stride)
{
    if (values == nullptr || !can_bin(samples)) return nullptr;
    return bin_dense(genes, samples, [=](uint32_t g, uint32_t s) {
        return values[static_cast<ptrdiff_t>(g) * gene_stride + static_cast<ptrdiff_t>(s) * sample_stride];
    });
}

BinnedTable* bin_sparse_values(uint32_t genes, uint32_t samples, const uint64_t* starts, const uint32_t* columns,
                               const float* values)
{
    if (starts == nullptr || !can_bin(samples)) return nullptr;
    auto table = std::make_unique<BinnedTable>();
    if (!bin_rows(*table, genes, samples, starts, columns, values)) return nullptr;
    return table.release();
}

BinnedTable* bin_sparse_table(const SparseTable& table)
{
    const uint32_t genes = sparse_gene_count(table);
    if (table._starts.size() != uint64_t{genes} + 1 || table._columns.size() != table._values.size() ||
        table._starts.back() != table._columns.size())
        return nullptr;
    return bin_sparse_values(genes, sparse_sample_count(table), table._starts.data(), table._columns.data(),
                             table._values.data());
}

void free_binned_table(BinnedTable* table) { delete table; }

uint32_t binned_gene_count(const BinnedTable* table) { return table->n; }
uint32_t binned_sample_count(const BinnedTable* table) { return table->N; }
