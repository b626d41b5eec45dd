// The steps of a run that share the run's threads give on any number of them
// what they give on one: the loaded records and the load's notes, the binned
// table, and the filtered table's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mi/binned_table.h"
#include "p_liblinks.h"
#include "results/filtered_lines.h"
#include "results/result_file.h"
#include "results/result_writers.h"
#include "table_snapshot.h"
#include "test_support.h"

namespace {

using BinnedHandle = std::unique_ptr<BinnedTable, decltype(&free_binned_table)>;

// A table of several of the reader's batches, with every kind of line it
// notes: a data line and a line cut at a NUL byte before the header, plain
// and odd values, missing ones, blank and ragged lines, and data lines cut at
// NUL bytes. No data line before line `quiet_lines` is odd, so the first
// ragged line lies in a later batch than the first.
std::string awkward_table(uint32_t genes, uint32_t samples, uint32_t quiet_lines, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string text = "early\tgene";
    for (uint32_t s = 0; s < samples; ++s) text.append("\t").append(std::to_string(s));
    text += "\n";
    text += std::string("ID\tName\0cut here\n", 17);
    text += "ID\tName";
    for (uint32_t s = 0; s < samples; ++s) text.append("\tsample/").append(std::to_string(s));
    text += "\n";
    const char* plain[] = {"1.5", "-3", "12.25", "0", "1e2", "NA", "nan", "7.000001", "15.999999"};
    const char* odd[] = {"abc", "1.5x", "--2", "0x10", "inf"};
    for (uint32_t g = 0; g < genes; ++g) {
        const uint64_t line = 4 + g;
        const bool quiet = line < quiet_lines;
        if (!quiet && random() % 50 == 0) text += "\t  \r\n";  // blank
        std::string row = std::string(" G").append(std::to_string(g)).append("\tname ").append(std::to_string(g % 97));
        uint32_t fields = samples;
        if (!quiet && random() % 40 == 0) fields = samples - 1 - random() % 3;
        if (!quiet && random() % 40 == 0) fields = samples + 2;
        for (uint32_t s = 0; s < fields; ++s) {
            row += "\t";
            if (!quiet && random() % 300 == 0)
                row += odd[random() % 5];
            else
                row += plain[random() % 9];
        }
        if (!quiet && random() % 200 == 0) row.insert(row.size() / 2, 1, '\0');
        text += row + (g % 3 == 0 ? "\r\n" : "\n");
    }
    return text;
}

void expect_same_report(const ReadReport& a, const ReadReport& b, int threads)
{
    EXPECT_EQ(a._failure, b._failure) << threads << " threads";
    EXPECT_EQ(a._odd_fields, b._odd_fields) << threads << " threads";
    EXPECT_EQ(a._odd_line, b._odd_line) << threads << " threads";
    EXPECT_EQ(a._odd_column, b._odd_column) << threads << " threads";
    EXPECT_STREQ(a._odd_text, b._odd_text) << threads << " threads";
    EXPECT_EQ(std::memcmp(&a._odd_value, &b._odd_value, sizeof a._odd_value), 0) << threads << " threads";
    EXPECT_EQ(a._odd_nul, b._odd_nul) << threads << " threads";
    EXPECT_EQ(a._ragged_lines, b._ragged_lines) << threads << " threads";
    EXPECT_EQ(a._ragged_line, b._ragged_line) << threads << " threads";
    EXPECT_EQ(a._ragged_fields, b._ragged_fields) << threads << " threads";
    EXPECT_EQ(a._ragged_shifted, b._ragged_shifted) << threads << " threads";
    EXPECT_EQ(a._header_fields, b._header_fields) << threads << " threads";
    EXPECT_EQ(a._header_line, b._header_line) << threads << " threads";
}

TEST(ThreadedLoad, RecordsAndNotesAreThoseOfOneThread)
{
    ScratchDir dir;
    const std::string path = dir.write("table.txt", awkward_table(9000, 20, 3000, 5));
    LoadTuning one;
    const LoadedSnapshot alone = load_snapshot(path, one);
    ASSERT_TRUE(alone.snapshot.loaded);
    ASSERT_EQ(alone.snapshot.genes.size(), 9001u);
    EXPECT_GE(alone.report._ragged_line, 3000u);
    EXPECT_GT(alone.report._odd_fields, 10u);
    for (const int threads : {2, 3}) {
        LoadTuning tuning;
        tuning.threads = static_cast<uint32_t>(threads);
        const LoadedSnapshot shared = load_snapshot(path, tuning);
        EXPECT_EQ(shared.snapshot, alone.snapshot) << threads << " threads";
        expect_same_report(shared.report, alone.report, threads);
    }
}

void expect_same_binned(const BinnedTable* a, const BinnedTable* b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->n, b->n);
    EXPECT_EQ(a->N, b->N);
    EXPECT_EQ(a->counts, b->counts);
    EXPECT_EQ(a->dominant, b->dominant);
    ASSERT_EQ(a->starts, b->starts);
    for (uint32_t g = 0; g < a->n; ++g)
        ASSERT_TRUE(std::equal(a->samples_of(g), a->samples_of(g) + (a->starts[g + 1] - a->starts[g]), b->samples_of(g)))
            << "gene " << g;
    EXPECT_EQ(a->bins, b->bins);
}

TEST(ThreadedBinning, DenseAndSparseTablesBinAsOnOneThread)
{
    std::mt19937 random(3);
    const uint32_t genes = 1500, samples = 90;
    std::vector<float> values(uint64_t{genes} * samples);
    for (uint32_t g = 0; g < genes; ++g)
        for (uint32_t s = 0; s < samples; ++s)
            values[uint64_t{g} * samples + s] = random() % (2 + g % 5) == 0 ? float(random() % 2000) / 100.0f : 0.0f;
    BinnedTable* alone = bin_float_values(values.data(), genes, samples, samples, 1, 1);
    for (const int threads : {2, 3}) {
        BinnedTable* shared = bin_float_values(values.data(), genes, samples, samples, 1, threads);
        expect_same_binned(shared, alone);
        free_binned_table(shared);
    }
    // The same values as compressed rows, and rows out of order refused.
    std::vector<uint64_t> starts{0};
    std::vector<uint32_t> columns;
    std::vector<float> listed;
    for (uint32_t g = 0; g < genes; ++g) {
        for (uint32_t s = 0; s < samples; ++s)
            if (values[uint64_t{g} * samples + s] != 0.0f) {
                columns.push_back(s);
                listed.push_back(values[uint64_t{g} * samples + s]);
            }
        starts.push_back(columns.size());
    }
    for (const int threads : {1, 2}) {
        BinnedTable* sparse = bin_sparse_values(genes, samples, starts.data(), columns.data(), listed.data(), threads);
        expect_same_binned(sparse, alone);
        free_binned_table(sparse);
    }
    std::vector<uint32_t> disordered = columns;
    const uint64_t late = starts[genes - 3];
    ASSERT_GT(starts[genes - 2] - late, 1u);
    std::swap(disordered[late], disordered[late + 1]);
    for (const int threads : {1, 2})
        EXPECT_EQ(bin_sparse_values(genes, samples, starts.data(), disordered.data(), listed.data(), threads), nullptr);
    free_binned_table(alone);
}

// A sparse table's binned form may read its exceptions' samples in the
// table's columns: only for genes whose exceptions are exactly their listed
// entries, and with the same table, bytes and links as when it copies them.
TEST(ThreadedBinning, SparseSamplesReadInPlaceWhereTheyAreTheExceptions)
{
    std::mt19937 random(11);
    const uint32_t genes = 400, samples = 130;
    enum Kind { kCounts, kListedZero, kBelowOne, kMostlyListed, kEmpty, kKinds };
    SparseTable table;
    table._starts.push_back(0);
    for (uint32_t s = 0; s < samples; ++s) table._samples.push_back(std::string("C").append(std::to_string(s)));
    std::vector<uint8_t> expect_in_place;
    for (uint32_t g = 0; g < genes; ++g) {
        const int kind = static_cast<int>(random() % kKinds);
        table._ids.push_back(std::string("G").append(std::to_string(g)));
        table._names.push_back(std::string("N").append(std::to_string(g)));
        const uint32_t listed_every = kind == kMostlyListed ? 1 : 4 + random() % 20;
        bool odd_done = false;
        for (uint32_t s = 0; kind != kEmpty && s < samples; ++s) {
            if (random() % listed_every != 0 && !(kind == kMostlyListed && random() % 5 != 0)) continue;
            float value = static_cast<float>(1 + random() % 30);
            if (!odd_done && kind == kListedZero) value = 0.0f;
            if (!odd_done && kind == kBelowOne) value = 0.5f;
            if (kind == kMostlyListed) value = 3.0f;
            odd_done = true;
            table._columns.push_back(s);
            table._values.push_back(value);
        }
        table._starts.push_back(table._columns.size());
        expect_in_place.push_back(kind == kCounts || kind == kEmpty);
    }
    for (const int threads : {1, 3}) {
        const BinnedHandle copied(bin_sparse_table(table, threads, BinnedSamples::Copied), free_binned_table);
        const BinnedHandle in_place(bin_sparse_table(table, threads, BinnedSamples::InPlace), free_binned_table);
        expect_same_binned(in_place.get(), copied.get());
        uint64_t own = 0;
        for (uint32_t g = 0; g < genes; ++g) {
            const bool read_in_place = in_place->samples_of(g) == table._columns.data() + table._starts[g];
            EXPECT_EQ(read_in_place, expect_in_place[g] != 0) << "gene " << g;
            if (!read_in_place) own += in_place->starts[g + 1] - in_place->starts[g];
        }
        EXPECT_EQ(in_place->samples.size(), own);
        EXPECT_EQ(binned_table_bytes(in_place.get()), binned_table_bytes(copied.get()));
        MiSettings settings;
        init_mi_settings(&settings);
        settings._threads = threads;
        MiLinkArrays from_copied, from_in_place;
        ASSERT_TRUE(collect_mi_links(copied.get(), 0.3f, 0, genes, settings, &from_copied));
        ASSERT_TRUE(collect_mi_links(in_place.get(), 0.3f, 0, genes, settings, &from_in_place));
        EXPECT_GT(from_copied._first.size(), 100u);
        EXPECT_EQ(from_in_place._first, from_copied._first);
        EXPECT_EQ(from_in_place._second, from_copied._second);
        EXPECT_EQ(from_in_place._score, from_copied._score);
    }
}

std::string filtered_text(GeneTable genes, uint32_t n, const std::vector<uint8_t>& linked, int32_t threads)
{
    FILE* file = std::tmpfile();
    {
        TextBuffer out(file, 4096);
        write_filtered_genes(out, genes, n, linked, threads);
        out.flush();
    }
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

TEST(ThreadedWriting, FilteredLinesAreThoseOfOneThread)
{
    // More genes than one round of slices, linked in runs and scattered.
    std::mt19937 random(8);
    const uint32_t genes = 40000, samples = 3;
    std::vector<std::vector<float>> rows(genes, std::vector<float>(samples));
    std::vector<std::vector<uint8_t>> masks(genes, std::vector<uint8_t>(samples, 1));
    std::vector<uint8_t> linked(genes);
    for (uint32_t g = 0; g < genes; ++g) {
        for (uint32_t s = 0; s < samples; ++s) {
            rows[g][s] = static_cast<float>(static_cast<int>(random() % 200000) - 100000) / 997.0f;
            masks[g][s] = random() % 10 != 0;
        }
        linked[g] = (g / 3000) % 2 == 0 ? random() % 3 != 0 : g % 4099 == 0;
    }
    RowTable table(rows, masks);
    std::vector<std::string> ids(genes), names(genes);
    for (uint32_t g = 0; g < genes; ++g) {
        ids[g] = std::string("G").append(std::to_string(g));
        names[g] = std::string("name ").append(std::to_string(g % 89));
        table.gene(g)->_id = ids[g].data();
        table.gene(g)->_name = names[g].data();
    }
    const std::string alone = filtered_text(table.table(), genes, linked, 1);
    EXPECT_GT(std::count(alone.begin(), alone.end(), '\n'), 10000);
    EXPECT_NE(alone.find("\tNA"), std::string::npos);
    for (const int threads : {2, 5}) EXPECT_EQ(filtered_text(table.table(), genes, linked, threads), alone) << threads;
}

std::string sparse_filtered_text(const std::string& path, const SparseTable& table, const std::vector<uint8_t>& linked,
                                 int32_t threads)
{
    ResultFile file(path.c_str());
    EXPECT_TRUE(write_filtered_sparse(file, table, linked, threads));
    return read_file(path);
}

TEST(ThreadedWriting, SparseFilteredLinesAreThoseOfOneThread)
{
    // More genes than one round of slices, linked in runs and scattered.
    std::mt19937 random(12);
    const uint32_t genes = 9000, samples = 2000;
    SparseTable table;
    table._starts.push_back(0);
    for (uint32_t g = 0; g < genes; ++g) {
        table._ids.push_back(std::string("G").append(std::to_string(g)));
        table._names.push_back(std::string("name ").append(std::to_string(g % 89)));
        for (uint32_t s = 0; s < samples; ++s)
            if (random() % 20 == 0) {
                table._columns.push_back(s);
                table._values.push_back(static_cast<float>(random() % 5000) / 7.0f);
            }
        table._starts.push_back(table._columns.size());
    }
    for (uint32_t s = 0; s < samples; ++s) table._samples.push_back(std::string("cell ").append(std::to_string(s)));
    std::vector<uint8_t> linked(genes);
    for (uint32_t g = 0; g < genes; ++g) linked[g] = (g / 700) % 2 == 0 ? random() % 3 != 0 : g % 997 == 0;
    ScratchDir dir;
    const std::string alone = sparse_filtered_text(dir.file("one.txt"), table, linked, 1);
    EXPECT_GT(std::count(alone.begin(), alone.end(), '\n'), 3000);
    for (const int threads : {2, 5})
        EXPECT_EQ(sparse_filtered_text(dir.file("many.txt"), table, linked, threads), alone) << threads;
}

}  // namespace
