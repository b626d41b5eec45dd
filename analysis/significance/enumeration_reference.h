// The straightforward reference for the exact tests: every joint table with
// the given margins, visited one by one. Slow by design; the tests and the
// accuracy benchmark compare the fast code with it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fixed_log2.h"

// Calls visit(cells, probability) for every kr x kc table of non-negative
// counts with these row and column sums (cells row after row), with its
// probability under the permutation null, prod a! prod b! / (N! prod n!), from
// lgammal. Stops after `limit` tables and returns false; true when all were
// visited.
bool for_each_table(const std::vector<uint32_t>& rows, const std::vector<uint32_t>& cols, uint64_t limit,
                    const std::function<void(const std::vector<uint32_t>& cells, long double probability)>& visit);

struct EnumeratedNull {
    bool complete = false;     // false when there were more tables than the limit
    uint64_t tables = 0;       // tables visited
    long double p = 0;         // P(T >= T_obs): the exact permutation p-value
    long double mean_mi = 0;   // E[MI] in bits, MI from lgammal-free long double logarithms
    long double total = 0;     // the probabilities' sum (1 up to rounding)
};

// The exact null of a pair with these margins against an observed statistic
// T_obs (pair_statistic's units), by visiting every table: its tail and the
// mean mutual information.
EnumeratedNull enumerate_null_reference(const SignificanceTables& tables, const std::vector<uint32_t>& rows,
                                        const std::vector<uint32_t>& cols, int64_t T_obs, uint64_t limit);
