#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "p_libadvdata.h"
#include "references/writer_references.h"
#include "results/filtered_lines.h"
#include "results/linked_genes.h"
#include "results/pair_lines.h"
#include "results/result_writers.h"
#include "results/text_buffer.h"
#include "synthetic_table.h"

namespace {

// A synthetic table of n genes and a matrix whose lower cells link each pair
// with the given chance (in millionths), seeded.
struct LinkedTable {
    uint32_t n;
    GeneTable table;
    AssocMatrix MI;
    int64_t links = 0;

    LinkedTable(uint32_t genes, uint32_t samples, uint32_t chance_per_million)
        : n(genes), table(synthetic_table(genes, samples)), MI(create_assoc_matrix(genes))
    {
        std::mt19937 random(genes + chance_per_million);
        for (uint32_t i = 1; i < n; ++i)
            for (uint32_t j = 0; j < i; ++j)
                if (random() % 1000000 < chance_per_million) {
                    ++links;
                    MI[i][j] = 100;
                    MI[j][i] = static_cast<int8_t>(96 + random() % 5);
                }
    }
    ~LinkedTable()
    {
        free_assoc_matrix(MI, n);
        free_table(table);
    }
};

// 4,000 genes with one pair in eight linked: about a million pair lines.
LinkedTable& million_pairs()
{
    static LinkedTable linked(4000, 4, 125000);
    return linked;
}

// 12,000 genes with a few links: the filtered table's search for linked genes.
LinkedTable& sparse_links()
{
    static LinkedTable linked(12000, 4, 20);
    return linked;
}

// 2,000 genes of 128 samples, one in ten linked: the values of the filtered table.
LinkedTable& filtered_rows()
{
    static LinkedTable linked(2000, 128, 100);
    return linked;
}

FILE* null_stream() { return std::fopen("/dev/null", "w"); }

void BM_PairLines(benchmark::State& state)
{
    LinkedTable& linked = million_pairs();
    FILE* out = null_stream();
    for (auto _ : state) {
        TextBuffer buffer(out);
        write_pair_lines(buffer, linked.table, linked.n, linked.MI);
        buffer.flush();
    }
    std::fclose(out);
    state.SetItemsProcessed(linked.links * state.iterations());
}
BENCHMARK(BM_PairLines)->Unit(benchmark::kMillisecond);

void BM_PairLinesReference(benchmark::State& state)
{
    LinkedTable& linked = million_pairs();
    FILE* out = null_stream();
    for (auto _ : state) write_pair_lines_reference(out, linked.table, linked.n, linked.MI);
    std::fclose(out);
    state.SetItemsProcessed(linked.links * state.iterations());
}
BENCHMARK(BM_PairLinesReference)->Unit(benchmark::kMillisecond);

// The whole pair list file: temporary file, flush, sync and rename included.
void BM_WritePairsFile(benchmark::State& state)
{
    LinkedTable& linked = million_pairs();
    const std::string path = (std::filesystem::temp_directory_path() / "tolbrane-bench-pairs.mi").string();
    for (auto _ : state) write_pairs(path.c_str(), linked.table, linked.n, linked.MI);
    state.SetItemsProcessed(linked.links * state.iterations());
    state.SetBytesProcessed(int64_t(std::filesystem::file_size(path)) * state.iterations());
    std::filesystem::remove(path);
}
BENCHMARK(BM_WritePairsFile)->Unit(benchmark::kMillisecond);

void BM_LinkedGenes(benchmark::State& state)
{
    LinkedTable& linked = sparse_links();
    for (auto _ : state) benchmark::DoNotOptimize(linked_genes(linked.n, linked.MI));
}
BENCHMARK(BM_LinkedGenes)->Unit(benchmark::kMillisecond);

void BM_LinkedGenesReference(benchmark::State& state)
{
    LinkedTable& linked = sparse_links();
    for (auto _ : state) benchmark::DoNotOptimize(linked_genes_reference(linked.n, linked.MI));
}
BENCHMARK(BM_LinkedGenesReference)->Unit(benchmark::kMillisecond);

void BM_FilteredLines(benchmark::State& state)
{
    LinkedTable& linked = filtered_rows();
    FILE* out = null_stream();
    for (auto _ : state) {
        TextBuffer buffer(out);
        write_filtered_lines(buffer, linked.table, linked.n, linked.MI);
        buffer.flush();
    }
    std::fclose(out);
}
BENCHMARK(BM_FilteredLines)->Unit(benchmark::kMillisecond);

void BM_FilteredLinesReference(benchmark::State& state)
{
    LinkedTable& linked = filtered_rows();
    FILE* out = null_stream();
    for (auto _ : state) write_filtered_lines_reference(out, linked.table, linked.n, linked.MI);
    std::fclose(out);
}
BENCHMARK(BM_FilteredLinesReference)->Unit(benchmark::kMillisecond);

}  // namespace
