// Fills the report of a run from what the run gathered: the table's facts,
// the listed links, the genes and the sampled score distribution.
#pragma once

#include <vector>

#include "mi/binned_table.h"
#include "network/network_data.h"
#include "report/run_report.h"
#include "score_sample.h"
#include "tolbrane.h"

// The table's share of zero and of missing values and its genes whose values
// all fall into one bin.
void fill_table_facts(ReportRunFacts& facts, const InputTable& table, const BinnedTable& binned);

// Peak resident memory of the process so far, in bytes (0 when unknown).
uint64_t peak_resident_bytes();

// The whole report. `facts` carries the run's own facts (version, command
// line, input, threshold, threads, time, memory, DPI); the counts of links
// and genes are filled here. p and q of the links and `null_expected` (101
// numbers, or empty) are optional: their parts are left out when absent.
RunReport assemble_run_report(const ReportRunFacts& facts, const BinnedTable& binned,
                              const std::vector<NetworkGene>& genes, const std::vector<NetworkLink>& links,
                              const ScoreSample& scores, const std::vector<double>& null_expected = {});
