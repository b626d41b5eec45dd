// Binning the kinds of tables users hold: gene tables, sparse tables, arrays
// of floats and compressed rows.
#include <atomic>
#include <memory>
#include <vector>

#include "binned_table.h"
#include "p_liblinks.h"
#include "parallel_ranges.h"

namespace {

bool can_bin(uint32_t samples) { return samples > 0 && samples < kMiSampleLimit; }

// Genes binned at a time by one thread.
constexpr uint64_t kGeneSlice = 256;

// Bins genes on `threads` threads, each gene from value(gene, sample).
template <typename ValueOf>
BinnedTable* bin_dense(uint32_t genes, uint32_t samples, int32_t threads, ValueOf value)
{
    auto table = std::make_unique<BinnedTable>();
    BinnedTableBuilder builder(*table, genes, samples);
    for_each_slice(threads, genes, kGeneSlice, [&](uint64_t first, uint64_t last) {
        for (uint64_t g = first; g < last; ++g) {
            uint32_t* counts = builder.counts_of(static_cast<uint32_t>(g));
            for (uint32_t s = 0; s < samples; ++s) ++counts[value_bin(value(g, s))];
        }
    });
    builder.lay_out_exceptions();
    for_each_slice(threads, genes, kGeneSlice, [&](uint64_t first, uint64_t last) {
        for (uint64_t g = first; g < last; ++g)
            builder.add_gene(static_cast<uint32_t>(g), [&](uint32_t s) { return value_bin(value(g, s)); });
    });
    return table.release();
}

// Bins compressed rows on `threads` threads; false for columns out of order
// or out of range.
bool bin_rows(BinnedTable& table, uint32_t genes, uint32_t samples, int32_t threads, const uint64_t* starts,
              const uint32_t* columns, const float* values, BinnedSamples kept)
{
    BinnedTableBuilder builder(table, genes, samples);
    std::atomic<bool> valid{true};
    for_each_slice(threads, genes, kGeneSlice, [&](uint64_t first_gene, uint64_t last_gene) {
        for (uint64_t g = first_gene; g < last_gene; ++g) {
            const uint64_t first = starts[g], last = starts[g + 1];
            if (last < first || last - first > samples) {
                valid = false;
                return;
            }
            uint32_t* counts = builder.counts_of(static_cast<uint32_t>(g));
            for (uint64_t e = first; e < last; ++e) {
                if (columns[e] >= samples || (e > first && columns[e] <= columns[e - 1])) {
                    valid = false;
                    return;
                }
                ++counts[value_bin(values[e])];
            }
            counts[value_bin(0.0f)] += samples - static_cast<uint32_t>(last - first);
        }
    });
    if (!valid) return false;
    const uint8_t others = static_cast<uint8_t>(value_bin(0.0f));
    if (kept == BinnedSamples::InPlace)
        builder.lay_out_exceptions_over(starts, columns, others);
    else
        builder.lay_out_exceptions();
    for_each_slice(threads, genes, kGeneSlice, [&](uint64_t first_gene, uint64_t last_gene) {
        for (uint64_t g = first_gene; g < last_gene; ++g) {
            const uint64_t first = starts[g], last = starts[g + 1];
            builder.add_sparse_gene(
                static_cast<uint32_t>(g), columns + first, [&](uint64_t e) { return value_bin(values[first + e]); },
                last - first, others);
        }
    });
    return true;
}

}  // namespace

BinnedTable* bin_gene_table(GeneTable gs, const uint32_t& sz, int32_t threads)
{
    if (gs == nullptr || sz == 0) return nullptr;
    const uint32_t N = gs[0]._ncols;
    if (!can_bin(N)) return nullptr;
    for (uint32_t g = 0; g < sz; ++g)
        if (gs[g]._values == nullptr || gs[g]._ncols != N) return nullptr;
    return bin_dense(sz, N, threads, [gs](uint64_t g, uint32_t s) { return gs[g]._values[s]; });
}

BinnedTable* bin_float_values(const float* values, uint32_t genes, uint32_t samples, ptrdiff_t gene_stride,
                              ptrdiff_t sample_stride, int32_t threads)
{
    if (values == nullptr || !can_bin(samples)) return nullptr;
    return bin_dense(genes, samples, threads, [=](uint64_t g, uint32_t s) {
        return values[static_cast<ptrdiff_t>(g) * gene_stride + static_cast<ptrdiff_t>(s) * sample_stride];
    });
}

BinnedTable* bin_sparse_values(uint32_t genes, uint32_t samples, const uint64_t* starts, const uint32_t* columns,
                               const float* values, int32_t threads)
{
    if (starts == nullptr || !can_bin(samples)) return nullptr;
    auto table = std::make_unique<BinnedTable>();
    if (!bin_rows(*table, genes, samples, threads, starts, columns, values, BinnedSamples::Copied)) return nullptr;
    return table.release();
}

BinnedTable* bin_sparse_table(const SparseTable& table, int32_t threads, BinnedSamples kept)
{
    const uint32_t genes = sparse_gene_count(table), samples = sparse_sample_count(table);
    if (table._starts.size() != uint64_t{genes} + 1 || table._columns.size() != table._values.size() ||
        table._starts.back() != table._columns.size() || !can_bin(samples))
        return nullptr;
    auto binned = std::make_unique<BinnedTable>();
    if (!bin_rows(*binned, genes, samples, threads, table._starts.data(), table._columns.data(), table._values.data(),
                  kept))
        return nullptr;
    return binned.release();
}

void free_binned_table(BinnedTable* table) { delete table; }

uint32_t binned_gene_count(const BinnedTable* table) { return table->n; }
uint32_t binned_sample_count(const BinnedTable* table) { return table->N; }
