// Turns a binned table into the form the pair kernels read.
#pragma once

#include <cstdint>
#include <vector>

#include "binned_table.h"
#include "mi_engine_choice.h"
#include "mi_engine_data.h"
#include "uninitialised_vector.h"

// Link scoring splits each group by entropy, so that the genes which cannot
// link with a row can be passed over together.
enum class MiPrepareFor { Matrix, Links };

// Whether a gene of k occupied bins, with `exceptions` samples outside its
// dominant bin, is held by bit sets of `words` words: when its pairs cost less
// that way than by walking its exceptions.
bool mi_gene_by_bit_sets(uint32_t k, uint64_t exceptions, uint32_t words);

class MiPreparedTable {
public:
    // Requires 0 < N < 2^24. The table must outlive the prepared form, which
    // reads its exceptions where they are. `forms` says how genes are held.
    // The arrays are filled on `threads` threads.
    MiPreparedTable(const BinnedTable& table, MiPrepareFor use, MiGeneForms forms = MiGeneForms::Cheapest,
                    int32_t threads = 1);

    // The run constants and the prepared arrays (the threshold and the link
    // rule are left for the caller to fill in).
    MiRun run() const;

    // Bytes that the prepared form of a table takes, its genes held the
    // cheapest way.
    static uint64_t expected_bytes(const BinnedTable& table);

private:
    struct GroupStore {
        uint32_t k;
        bool sparse;
        std::vector<uint32_t> index;
        // Sized by make_room, written gene by gene on the fill's threads.
        UninitialisedVector<uint64_t> bits;
        UninitialisedVector<uint64_t> exception_bits;
        UninitialisedVector<uint32_t> prefix;
        UninitialisedVector<uint32_t> counts;
        UninitialisedVector<int64_t> entropy_sums;
        UninitialisedVector<uint64_t> lane_bits;
        UninitialisedVector<uint64_t> lane_counts;
        double most_entropy = 0.0;
    };

    void make_room(GroupStore& store) const;
    void fill_groups(int32_t threads);
    void fill_genes(GroupStore& store, uint64_t first, uint64_t last);
    void split_by_entropy(std::vector<uint32_t>& genes, uint32_t k, bool sparse, const std::vector<double>& entropy);

    const BinnedTable& table_;
    uint32_t n_, N_, words_;
    // Written gene by gene on the threads, so that their pages are first
    // touched there too.
    UninitialisedVector<MiGeneExact> exact_;
    UninitialisedVector<uint8_t> rank_of_bin_;
    UninitialisedVector<uint8_t> dominant_rank_;
    std::vector<const uint32_t*> exception_samples_;  // per gene, where the table holds them
    // Each gene's exception ranks: its bins in the binned table where every
    // bin below its highest is occupied (then ranks and bins agree, as for
    // most genes of counts), else its place in own_ranks_.
    std::vector<const uint8_t*> exception_ranks_;
    UninitialisedVector<uint8_t> own_ranks_;  // written gene by gene on the threads
    std::vector<int64_t> j_log_j_;
    std::vector<MiPlace> places_;
    std::vector<GroupStore> stores_;
    std::vector<MiGroup> groups_;
};
