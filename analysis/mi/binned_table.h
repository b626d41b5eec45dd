// The binned form of a table: every value reduced to its bin, and each gene
// held as its most frequent bin plus the samples that fall elsewhere. It is
// all the scoring needs, it takes memory in proportion to what is not in a
// gene's usual bin, and it travels as bytes to other processes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "p_libadvdata.h"
#include "uninitialised_vector.h"

class MiPreparedTable;

struct BinnedTable {
    uint32_t n = 0;                  // genes
    uint32_t N = 0;                  // samples
    std::vector<uint32_t> counts;    // kBinCount per gene: how many samples fall in each bin
    std::vector<uint8_t> dominant;   // per gene: its most frequent bin (the lowest of equals)
    std::vector<uint64_t> starts;    // n + 1: gene g's exceptions are [starts[g], starts[g + 1])
    // Sized by the builder and written gene by gene on the binning threads.
    UninitialisedVector<uint32_t> samples;  // per exception: a sample not in the dominant bin, ascending per gene
    UninitialisedVector<uint8_t> bins;      // per exception: that sample's bin
    // Empty, or per gene where its exceptions' samples lie: a table binned
    // from sparse entries reads them in the entries' columns wherever a
    // gene's exceptions are exactly its listed entries (as for most genes of
    // counts), and `samples` holds only the other genes'.
    std::vector<const uint32_t*> gene_samples;

    // Gene g's exceptions' samples, starts[g + 1] - starts[g] of them.
    const uint32_t* samples_of(uint32_t g) const
    {
        return gene_samples.empty() ? samples.data() + starts[g] : gene_samples[g];
    }

    BinnedTable();
    ~BinnedTable();
    BinnedTable(const BinnedTable&) = delete;
    BinnedTable& operator=(const BinnedTable&) = delete;

    // The engine's form for link scoring, made on first use (on `threads`
    // threads) and kept.
    const MiPreparedTable& prepared_for_links(int32_t threads = 1) const;

private:
    mutable std::once_flag prepared_once_;
    mutable std::unique_ptr<MiPreparedTable> prepared_;
};

// Fills a table in two passes, each of which may run gene by gene on several
// threads: every gene's bin counts first, then, with each gene's room for its
// exceptions laid out, every gene's exceptions in its own place.
class BinnedTableBuilder {
public:
    BinnedTableBuilder(BinnedTable& table, uint32_t genes, uint32_t samples);
    // Gene g's kBinCount bin counts, zero until the first pass fills them.
    uint32_t* counts_of(uint32_t g) { return table_.counts.data() + uint64_t{g} * kBinCount; }
    // After the first pass: each gene's dominant bin and room for its
    // exceptions, allocated once (growing would copy the arrays).
    void lay_out_exceptions();
    // The same for sparse entries (gene g's listed samples are
    // listed_samples[listed_starts[g] .. listed_starts[g + 1]), every other
    // sample in bin `others`), taking a gene's exception samples in place
    // where they are exactly its listed ones: the entries must then outlive
    // the table.
    void lay_out_exceptions_over(const uint64_t* listed_starts, const uint32_t* listed_samples, uint8_t others);
    // Gene g's exceptions from bin_of(s), its bin (value_bin()) of sample s.
    // Nothing is allocated: threads that add genes take no memory of their own.
    template <typename BinOf>
    void add_gene(uint32_t g, const BinOf& bin_of)
    {
        const uint8_t dominant = table_.dominant[g];
        uint32_t* samples = own_samples(g);
        uint8_t* bins = table_.bins.data() + table_.starts[g];
        for (uint32_t s = 0; s < table_.N; ++s) {
            const uint8_t bin = static_cast<uint8_t>(bin_of(s));
            if (bin == dominant) continue;
            *samples++ = s;
            *bins++ = bin;
        }
    }
    // Gene g's exceptions from its listed entries: ascending samples, entry e
    // in bin bin_of(e); every other sample falls in `others`.
    template <typename BinOf>
    void add_sparse_gene(uint32_t g, const uint32_t* listed_samples, const BinOf& bin_of, uint64_t listed,
                         uint8_t others)
    {
        uint8_t* bins = table_.bins.data() + table_.starts[g];
        if (table_.starts[g + 1] - table_.starts[g] == listed && others == table_.dominant[g]) {
            // Every listed entry is an exception, and no other sample is.
            for (uint64_t e = 0; e < listed; ++e) bins[e] = static_cast<uint8_t>(bin_of(e));
            if (!in_place(g)) std::copy(listed_samples, listed_samples + listed, own_samples(g));
            return;
        }
        const uint8_t dominant = table_.dominant[g];
        uint32_t* samples = own_samples(g);
        // The samples between listed ones fall in `others`: exceptions only
        // when that is not the dominant bin.
        uint32_t next = 0;
        auto unlisted_up_to = [&](uint32_t end) {
            if (others != dominant)
                for (uint32_t s = next; s < end; ++s) {
                    *samples++ = s;
                    *bins++ = others;
                }
        };
        for (uint64_t e = 0; e < listed; ++e) {
            unlisted_up_to(listed_samples[e]);
            next = listed_samples[e] + 1;
            const uint8_t bin = static_cast<uint8_t>(bin_of(e));
            if (bin == dominant) continue;
            *samples++ = listed_samples[e];
            *bins++ = bin;
        }
        unlisted_up_to(table_.N);
    }

private:
    static constexpr uint64_t kInPlace = UINT64_MAX;
    bool in_place(uint32_t g) const { return !own_starts_.empty() && own_starts_[g] == kInPlace; }
    uint32_t* own_samples(uint32_t g)
    {
        return table_.samples.data() + (own_starts_.empty() ? table_.starts[g] : own_starts_[g]);
    }
    // Each gene's dominant bin and the exceptions' starts; their count.
    uint64_t choose_dominant_bins();

    BinnedTable& table_;
    // Laid out over sparse entries: where each gene's samples start in
    // table_.samples, or kInPlace.
    std::vector<uint64_t> own_starts_;
};
