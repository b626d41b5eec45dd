// The run of a table whose pairs are listed by a false discovery rate, or
// whose listed pairs go into an edge table as well: the pairs chosen, then
// the pair list, the filtered table and the edge table written.
#pragma once

#include "mi/binned_table.h"
#include "tolbrane.h"

// Whether gene g has at most two samples, and at most a tenth of them,
// outside its most frequent bin: a gene whose score reaches 1 with any gene
// that happens to share those samples.
bool rare_first_gene(const BinnedTable& binned, uint32_t g);

// write_run_results for options.fdr > 0 or paths.edges: scoring with
// `scoring` (threads, progress) wherever scores are needed.
RunOutcome write_tested_run_results(const InputTable& table, const BinnedTable& binned, const ResultPaths& paths,
                                    const RunOptions& options, const MiSettings& scoring);
