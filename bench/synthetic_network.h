// Seeded, deterministic link lists and reports that look like a run's, for
// the tests and benchmarks of the network exports and the HTML report.
#pragma once

#include <cstdint>
#include <vector>

#include "network/network_data.h"
#include "report/run_report.h"

struct SyntheticNetwork {
    std::vector<NetworkGene> _genes;
    std::vector<NetworkLink> _links;  // in the pair list's order
};

// About `links` links among `genes` genes: half within co-expressed modules
// (10 to 120 genes each, half of their pairs linked), half between genes
// drawn with heavy-tailed weights (a few hubs, many genes of degree 1 or 2).
// Each link's MI is 50 to 100% of the lower entropy of its two genes; p and
// q values (Benjamini-Hochberg over all pairs) when `with_p_values`, else NaN.
SyntheticNetwork synthetic_network(uint32_t genes, uint64_t links, uint64_t seed, bool with_p_values);

// The report a run of the network's genes x `samples` would fill: a
// threshold run at 0.5 with a null expectation, or an FDR run at q <= 0.05
// with links against q (the network then needs p and q values). Every link
// of the network counts as listed either way.
RunReport synthetic_report(const SyntheticNetwork& network, uint32_t samples, bool fdr, uint64_t seed);
