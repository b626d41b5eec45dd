// The optional results of a run: the DPI filter over the listed links, and
// the report, GraphML file and node table written after the pair list.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "p_liblinks.h"
#include "results/result_file.h"
#include "tolbrane.h"

class RunNetworkOutputs {
public:
    // Opens the optional results at once when unwritable results throw
    // (UnwritableResult, before anything is scored).
    RunNetworkOutputs(const InputTable& table, const ResultPaths& paths, const RunOptions& options);
    ~RunNetworkOutputs();

    // True when some part needs the links or DPI is asked for.
    static bool wanted(const ResultPaths& paths, const RunOptions& options);
    // With DPI the pair list waits for the filter: the links are only held.
    bool holds_pair_list() const { return dpi_; }

    // Takes over the table binned for the scoring (else prepare bins it).
    void adopt_binned(BinnedTable* binned);

    // Keeps the links (in the list's order).
    void hold(const MiLink* links, size_t count) { links_.insert(links_.end(), links, links + count); }
    // The p- and q-values of the links held so far, one each in their order
    // (a q-value NaN where none was computed).
    void hold_significance(std::vector<double> p, std::vector<double> q)
    {
        p_ = std::move(p);
        q_ = std::move(q);
    }

    // Measures the held links and filters them (with DPI, noting on standard
    // error how many went); returns the links the pair list is to hold.
    // False when the table cannot be binned (the links then stay as held).
    bool prepare(const InputTable& table, std::vector<MiLink>& listed, RunOutcome& outcome);

    // Writes the report, GraphML file and node table that were asked for,
    // setting their flags in the outcome.
    void write(const InputTable& table, const RunOutcome& written, RunOutcome& outcome);

    // Drops the files: temporary files go, old results stay.
    void discard();

private:
    struct State;
    ResultPaths paths_;
    RunOptions options_;
    bool dpi_;
    std::chrono::steady_clock::time_point started_;
    std::vector<MiLink> links_;
    std::vector<double> p_, q_;
    std::unique_ptr<State> state_;
};
