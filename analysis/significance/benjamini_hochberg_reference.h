// The straightforward Benjamini-Hochberg procedure over a vector of
// p-values: the reference that the engine's streamed, bounded version is
// tested against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BenjaminiHochberg {
    double cutoff = 0.0;         // the largest p_(k) with p_(k) <= k Q / m (0 when none is)
    std::vector<size_t> listed;  // indices of the p-values at or below the cut-off, in input order (none when no p_(k) is)
    std::vector<double> q;       // per input: q = min over k >= rank of min(1, m p_(k) / k)
};

// Sorts the p-values (ties by index), takes the cut-off at level Q over m
// tests (m >= p.size(); the tests not given count as p-values above all the
// given ones) and lists the discoveries.
BenjaminiHochberg benjamini_hochberg_reference(const std::vector<double>& p, double Q, uint64_t m);
