// What the network files and the report say about genes and links, read off
// a binned table: each gene's entropy and share outside its main bin, a
// pair's 17 x 17 joint bin table and its mutual information in bits.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mi/binned_table.h"
#include "network/network_data.h"
#include "p_liblinks.h"
#include "tolbrane.h"

// Entropy in bits of a gene's binned values, from its kBinCount counts of N.
double binned_entropy_bits(const uint32_t* counts, uint32_t samples);

// The joint bin table of genes a and b: cell 17 x bin(a) + bin(b) counts
// the samples with those bins.
std::array<uint32_t, 289> binned_joint_counts(const BinnedTable& table, uint32_t a, uint32_t b);

// Mutual information in bits of a joint table over `samples` samples.
double joint_table_mi_bits(const std::array<uint32_t, 289>& joint, uint32_t samples);

// The genes of the table as the network files name them: ID, name, entropy
// and share of samples outside the most frequent bin.
std::vector<NetworkGene> binned_network_genes(const BinnedTable& binned, const InputTable& table);

// The links with their reverse score and MI in bits (p and q NaN), in the
// order given, computed on up to `threads` threads.
std::vector<NetworkLink> measured_links(const BinnedTable& binned, std::span<const MiLink> links,
                                        std::span<const NetworkGene> genes, int32_t threads);
