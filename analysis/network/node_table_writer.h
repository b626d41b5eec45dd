// The genes of a run's links as a tab-separated table, one line per gene.
#pragma once

#include <cstdio>
#include <span>

#include "network_data.h"

// Writes to `out` the header "id name degree entropy outside_share
// hub_rank" (tab-separated) and one line for each gene with at least one
// link, in table order: the ID and the name as they are, except that a tab,
// line feed or carriage return in them becomes a blank (so every line keeps
// six fields); the degree; the entropy in bits with 4 decimals; the share of
// samples outside the main bin with 6 decimals (so a few cells of 100,000
// still show); the hub rank (1 = highest degree, ties in table order). NaN
// is written "NaN". Every link's genes must be in `genes`. The stream stays
// open and the caller's; returns false when a write failed.
bool write_node_table(std::FILE* out, std::span<const NetworkLink> links, std::span<const NetworkGene> genes);
