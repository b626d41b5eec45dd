#include "run_network.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <string>

#include "binned_measures.h"
#include "null_score_sample.h"
#include "network/dpi.h"
#include "network/graphml_writer.h"
#include "network/node_table_writer.h"
#include "report/report_writer.h"
#include "run_report_assembly.h"
#include "score_sample.h"

namespace {

using BinnedHandle = std::unique_ptr<BinnedTable, decltype(&free_binned_table)>;

// Pairs scored for the report's score distribution: all of them up to this
// many, else evenly spaced rows of about this many pairs. The run itself
// passes over most pairs that cannot be listed, the sample scores every pair
// it takes: a quarter of a million keeps it a small part of a run of 12,625
// genes, and the scores above the threshold are counted exactly from the links.
constexpr uint64_t kScoreSampleBudget = uint64_t{1} << 18;

const char* const kVersion = "1.0.0";

// An optional result that is open, or null when not asked for.
std::unique_ptr<ResultFile> open_if(const char* path, Unwritable unwritable)
{
    return path != nullptr ? std::make_unique<ResultFile>(path, unwritable) : nullptr;
}

// The float threshold as the double of its shortest decimal: 0.95, not
// 0.949999988.
double float_as_written(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

struct RunNetworkOutputs::State {
    std::unique_ptr<ResultFile> report, graphml, nodes;
    BinnedHandle binned{nullptr, free_binned_table};
    std::vector<NetworkGene> genes;
    std::vector<NetworkLink> links;  // the listed links, measured, after DPI
    std::array<uint64_t, 101> listed_cells{};  // the listed links per score, before DPI
};

RunNetworkOutputs::RunNetworkOutputs(const InputTable&, const ResultPaths& paths, const RunOptions& options)
    : paths_(paths), options_(options), dpi_(!std::isnan(options.dpi)),
      started_(std::chrono::steady_clock::now()), state_(std::make_unique<State>())
{
    if (dpi_ && !dpi_tolerance_valid(options.dpi)) throw std::invalid_argument("the DPI tolerance must be 0 <= TOL < 1");
    if (paths.unwritable == Unwritable::kThrow) {
        state_->report = open_if(paths.report, Unwritable::kThrow);
        state_->graphml = open_if(paths.graphml, Unwritable::kThrow);
        state_->nodes = open_if(paths.nodes, Unwritable::kThrow);
    }
}

RunNetworkOutputs::~RunNetworkOutputs() = default;

bool RunNetworkOutputs::wanted(const ResultPaths& paths, const RunOptions& options)
{
    return paths.report != nullptr || paths.graphml != nullptr || paths.nodes != nullptr || !std::isnan(options.dpi);
}

void RunNetworkOutputs::adopt_binned(BinnedTable* binned) { state_->binned.reset(binned); }

bool RunNetworkOutputs::prepare(const InputTable& table, std::vector<MiLink>& listed, RunOutcome& outcome)
{
    State& state = *state_;
    if (state.binned == nullptr) state.binned.reset(table.binned());
    if (state.binned == nullptr) {
        listed = std::move(links_);
        return false;
    }
    for (const MiLink& link : links_) ++state.listed_cells[std::clamp<int>(link._score, 0, 100)];
    state.genes = binned_network_genes(*state.binned, table);
    state.links = measured_links(*state.binned, links_, state.genes, options_.threads);
    if (p_.size() == state.links.size() && q_.size() == state.links.size())
        for (size_t e = 0; e < state.links.size(); ++e) {
            state.links[e]._p = p_[e];
            state.links[e]._q = q_[e];
        }
    if (dpi_) {
        DpiResult result;
        if (dpi_filter(state.links, table.gene_count(), options_.dpi, options_.threads, result)) {
            keep_flagged_links(state.links, result._keep);
            size_t kept = 0;
            for (size_t e = 0; e < links_.size(); ++e)
                if (result._keep[e] != 0) links_[kept++] = links_[e];
            links_.resize(kept);
            outcome.dpi_removed = result._removed;
            char tolerance[32];
            std::snprintf(tolerance, sizeof tolerance, "%g", options_.dpi);
            print_note("DPI (tolerance " + std::string(tolerance) + ") removed " + std::to_string(result._removed) +
                       " of " + std::to_string(result._removed + kept) + " links");
        }
    }
    listed = std::move(links_);
    links_.clear();
    return true;
}

void RunNetworkOutputs::write(const InputTable& table, const RunOutcome& written, RunOutcome& outcome)
{
    State& state = *state_;
    if (state.binned == nullptr) return;
    const auto finish = [](std::unique_ptr<ResultFile>& file, bool wrote, bool& flag, int& error) {
        errno = 0;
        flag = file->finish(wrote);
        if (!flag) error = errno;
        file.reset();
    };
    if (paths_.graphml != nullptr) {
        if (state.graphml == nullptr) state.graphml = open_if(paths_.graphml, paths_.unwritable);
        const bool wrote = write_graphml(state.graphml->stream(), state.links, state.genes);
        finish(state.graphml, wrote, outcome.graphml_written, outcome.graphml_error);
    }
    if (paths_.nodes != nullptr) {
        if (state.nodes == nullptr) state.nodes = open_if(paths_.nodes, paths_.unwritable);
        const bool wrote = write_node_table(state.nodes->stream(), state.links, state.genes);
        finish(state.nodes, wrote, outcome.nodes_written, outcome.nodes_error);
    }
    if (paths_.report != nullptr) {
        const bool tested = options_.fdr > 0.0;
        ScoreSample scores;
        sample_scores(*state.binned, state.genes, kScoreSampleBudget, options_.threads, scores);
        // Every pair of a score this far above the threshold was listed; an
        // FDR run lists by q instead, and its sampled counts stay beside the
        // null's, which are counted over the same pairs.
        if (!tested)
            for (int score = 0; score <= 100; ++score)
                if ((score - 0.5) / 100 > double(options_.threshold) + 1e-6)
                    scores._counts[score] = state.listed_cells[score];
        std::vector<double> null_expected;
        if (tested && !null_score_counts(*state.binned, state.genes, kScoreSampleBudget, options_.threads,
                                         kNullShuffles, kNullSeed, null_expected))
            null_expected.clear();
        ReportRunFacts facts;
        facts._version = kVersion;
        facts._command_line = options_.command_line != nullptr ? options_.command_line : "";
        facts._input = options_.input_name != nullptr ? options_.input_name : joined(table.source_files());
        fill_table_facts(facts, table, *state.binned);
        facts._threshold = !tested || options_.fdr_keeps_threshold ? float_as_written(options_.threshold) : NAN;
        facts._fdr_level = tested ? options_.fdr : NAN;
        facts._threads = options_.threads;
        facts._dpi_tolerance = dpi_ ? options_.dpi : NAN;
        facts._dpi_removed = written.dpi_removed;
        facts._seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        facts._peak_bytes = peak_resident_bytes();
        RunReport report = assemble_run_report(facts, *state.binned, state.genes, state.links, scores, null_expected);
        if (!null_expected.empty()) report._null_shuffles = kNullShuffles;
        if (state.report == nullptr) state.report = open_if(paths_.report, paths_.unwritable);
        const bool wrote = write_run_report(state.report->stream(), report);
        finish(state.report, wrote, outcome.report_written, outcome.report_error);
    }
}

void RunNetworkOutputs::discard()
{
    state_->report.reset();
    state_->graphml.reset();
    state_->nodes.reset();
    links_.clear();
}
