// Fills the network parts of a RunReport from a run's links and genes, the
// way the run will: degrees, top hubs and the links around them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "network/network_data.h"
#include "run_report.h"

// The labels of the seventeen fixed bins: "<1" (missing values fall there
// too), "1" to "15", ">=16" (with the sign U+2265).
std::array<std::string, 17> fixed_bin_labels();

// entry d: the genes with exactly d links, up to the highest degree.
std::vector<uint64_t> degree_histogram(std::span<const uint32_t> degrees);

// The report's form of one gene with its degree.
ReportGene report_gene(const NetworkGene& gene, uint32_t degree);

// Up to `most` links around the `hub_count` top hubs (top_hubs), as indices
// into `links`, ascending: first each hub's strongest links in turns (by
// score, then MI, then list order), hub by hub, up to three quarters of
// `most`; then the strongest links among the genes so chosen, up to `most`.
// `degrees` are link_degrees(links, ...): one per gene of the table.
std::vector<uint32_t> hub_neighbourhood(std::span<const NetworkLink> links, std::span<const uint32_t> degrees,
                                        uint32_t hub_count, uint32_t most);

// Fills _degree_counts, _hubs (the top kReportHubs), _network_genes (table
// order) and _network_links (the neighbourhood of the top 10 hubs, at most
// kReportNetworkLinks, re-indexed into _network_genes) from the links and
// the table's genes.
void fill_report_network(RunReport& report, std::span<const NetworkLink> links,
                         std::span<const NetworkGene> genes);
