// Everything the HTML report of a run shows, as plain data: the run fills it
// and write_run_report (report_writer.h) draws it. Every list is bounded when
// drawn, so the page stays small whatever the table.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "network/network_data.h"

// The facts at the top of the page. NaN marks a number the run did not
// measure; it is shown as "not measured".
struct ReportRunFacts {
    std::string _version;
    std::string _command_line;  // shown up to 2,000 characters
    std::string _input;         // shown up to 500 characters
    uint64_t _genes = 0;
    uint64_t _samples = 0;
    double _zero_share = NAN;     // values that are 0, of all values (0 to 1)
    double _missing_share = NAN;  // missing values, of all values (0 to 1)
    uint64_t _constant_genes = 0;  // genes whose values all fall into one bin
    double _threshold = NAN;       // the link threshold; NaN in an FDR run
    double _fdr_level = NAN;       // the FDR level of an FDR run, else NaN
    int32_t _threads = 0;
    double _seconds = NAN;         // wall time of the run
    uint64_t _peak_bytes = 0;      // peak resident memory; 0 when not measured
    uint64_t _links = 0;           // links written
    uint64_t _linked_genes = 0;    // genes with at least one link
    double _dpi_tolerance = NAN;   // the DPI tolerance when the filter ran, else NaN
    uint64_t _dpi_removed = 0;     // links the filter removed
};

// One gene as the report names it, with its place in the network.
struct ReportGene {
    std::string _id;
    std::string _name;
    uint32_t _degree = 0;
    double _entropy = NAN;        // bits
    double _outside_share = NAN;  // share of samples outside the main bin (0 to 1)
};

// The 17 x 17 joint bin table of one pair: _counts[17 x r + c] samples have
// the first gene in bin r and the second in bin c; the labels name the bins.
struct ReportJointTable {
    ReportGene _first;
    ReportGene _second;
    int8_t _score = 0;
    double _mi_bits = NAN;
    std::array<uint32_t, 289> _counts{};
    std::array<std::string, 17> _first_bins;
    std::array<std::string, 17> _second_bins;
};

// One point of links against the q-value cut: `_links` pairs have q <= _q.
struct ReportQPoint {
    double _q;
    uint64_t _links;
};

struct RunReport {
    ReportRunFacts _run;
    // Scored pairs per score, 0 to 100 (whole percentages).
    std::array<uint64_t, 101> _score_counts{};
    // Empty, or 101 numbers: the pairs per score that the null expects.
    std::vector<double> _null_expected;
    // How many shuffled copies of the table _null_expected averages (0: it
    // came some other way, and the caption says only what it shows).
    uint32_t _null_shuffles = 0;
    // Links and linked genes if the threshold were t / 100, t = 0 to 100.
    std::array<uint64_t, 101> _links_by_threshold{};
    std::array<uint64_t, 101> _genes_by_threshold{};
    // _degree_counts[d]: the genes with exactly d links (entry 0 is not drawn).
    std::vector<uint64_t> _degree_counts;
    // The top hubs, highest degree first (the first 20 are shown).
    std::vector<ReportGene> _hubs;
    // A 2-D histogram of the scored pairs: entropy of the first gene (bits)
    // by score (percent). E + 1 and S + 1 ascending edges; E x S counts, row
    // by row of entropy. Shown with at most 48 x 51 cells (neighbours merged).
    std::vector<double> _entropy_edges;
    std::vector<double> _score_edges;
    std::vector<uint64_t> _entropy_score_counts;
    // The network around the top hubs: its genes and its links, whose _first
    // and _second index _network_genes (the first 200 links are drawn with
    // the genes they join, the 12 of highest degree labelled; a link whose
    // genes are not in the list is passed over).
    std::vector<ReportGene> _network_genes;
    std::vector<NetworkLink> _network_links;
    // The joint tables of the strongest links (the first 5 are shown).
    std::vector<ReportJointTable> _joint_tables;
    // FDR runs: links against the q cut, ascending q (thinned when drawn).
    std::vector<ReportQPoint> _links_by_q;
};

// The most of each list the page draws.
inline constexpr uint32_t kReportHubs = 20;
inline constexpr uint32_t kReportNetworkLinks = 200;
inline constexpr uint32_t kReportNetworkLabels = 12;
inline constexpr uint32_t kReportJointTables = 5;
inline constexpr uint32_t kReportDensityRows = 48;
inline constexpr uint32_t kReportDensityColumns = 51;
