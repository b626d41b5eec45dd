#include "scoring_step.h"

#include <functional>
#include <memory>
#include <new>

#include "memory_check.h"
#include "output.h"
#include "p_libadvdata.h"
#include "p_liblinks.h"
#include "pair_list_file.h"
#include "progress_line.h"

namespace {

using BinnedHandle = std::unique_ptr<BinnedTable, decltype(&free_binned_table)>;

MiSettings scoring_settings(const RunSettings& settings, ProgressLine& progress)
{
    MiSettings mi;
    init_mi_settings(&mi);
    mi._threads = settings._threads;
    mi._progress = ProgressLine::report;
    mi._context = &progress;
    return mi;
}

// The whole matrix, then both writers over it.
ScoringResult through_the_matrix(const RunSettings& settings, GeneTable table, uint32_t n)
{
    if (!matrix_fits_in_memory(n)) return ScoringResult{false, false, false};
    AssocMatrix MI = nullptr;
    ScoringResult result{true, false, false};
    try {
        MI = create_assoc_matrix(n);
        ProgressLine progress = ProgressLine::on_standard_error();
        progress.start();
        build_mi_matrix_with(table, n, settings._threshold, MI, scoring_settings(settings, progress));
        progress.finish();
        result.pairs_written = write_pairs(settings._outfile, table, n, MI);
        result.filtered_written = write_filtered(settings._outffile, table, n, MI);
    } catch (const std::bad_alloc&) {
        result = ScoringResult{false, false, false};
    }
    if (MI != nullptr) free_assoc_matrix(MI, n);
    return result;
}

// Rows scored in blocks; their links go straight into the pair list, and the
// genes they flag into the filtered table, which write_filtered writes.
template <typename WriteFiltered>
ScoringResult through_the_links(const RunSettings& settings, uint32_t n, BinnedHandle binned,
                                const std::function<const char*(uint32_t)>& id_of, WriteFiltered write_filtered)
{
    if (!fits_in_memory(mi_links_bytes(binned.get(), settings._threads) + n)) return ScoringResult{false, false, false};
    ScoringResult result{true, false, false};
    try {
        PairListFile pairs(settings._outfile, n, id_of);
        ProgressLine progress = ProgressLine::on_standard_error();
        progress.start();
        score_mi_links(binned.get(), settings._threshold, 0, n, scoring_settings(settings, progress),
                       PairListFile::sink, &pairs);
        progress.finish();
        binned.reset();
        result.pairs_written = pairs.finish(true);
        result.filtered_written = write_filtered(pairs.linked());
    } catch (const std::bad_alloc&) {
        result = ScoringResult{false, false, false};
    }
    return result;
}

BinnedTable* bin_loaded(const LoadedTable& table)
{
    return table.sparse != nullptr ? bin_sparse_table(*table.sparse) : bin_gene_table(table.genes, table.gene_count());
}

}  // namespace

ScoringResult score_and_write(const RunSettings& settings, const LoadedTable& table)
{
    const uint32_t n = table.gene_count();
    BinnedHandle binned(nullptr, free_binned_table);
    try {
        binned.reset(bin_loaded(table));
    } catch (const std::bad_alloc&) {
        return ScoringResult{false, false, false};
    }
    if (binned == nullptr) {
        if (table.sparse != nullptr) return ScoringResult{false, false, false};  // 2^24 cells and more
        return through_the_matrix(settings, table.genes, n);
    }
    if (table.sparse != nullptr) {
        const SparseTable& sparse = *table.sparse;
        return through_the_links(
            settings, n, std::move(binned), [&sparse](uint32_t i) { return sparse._ids[i].c_str(); },
            [&](const std::vector<uint8_t>& linked) { return write_filtered_sparse(settings._outffile, sparse, linked); });
    }
    const GeneTable genes = table.genes;
    return through_the_links(
        settings, n, std::move(binned), [genes](uint32_t i) { return genes[i]._id; },
        [&](const std::vector<uint8_t>& linked) { return write_filtered_genes(settings._outffile, genes, n, linked); });
}
