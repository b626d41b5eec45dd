#include <cmath>
#include <numeric>

#include "network/export_text.h"
#include "report_sections.h"
#include "report_text.h"

namespace {

void open_fact(std::string& out, const char* name)
{
    out += "<tr><th scope=\"row\">";
    out += name;
    out += "</th><td>";
}

void close_fact(std::string& out)
{
    out += "</td></tr>\n";
}

void append_number_or_unknown(std::string& out, double value, int decimals, const char* unit)
{
    if (std::isnan(value)) {
        out += "not measured";
        return;
    }
    append_fixed(out, value, decimals);
    out += unit;
}

}  // namespace

void append_run_section(std::string& out, const RunReport& report)
{
    const ReportRunFacts& run = report._run;
    const uint64_t pairs = std::accumulate(report._score_counts.begin(), report._score_counts.end(), uint64_t{0});
    out += "<section id=\"run\"><h2>Run</h2>\n<table class=\"facts\">\n";
    open_fact(out, "Version");
    out += "tolbrane ";
    append_label(out, run._version, 100);
    close_fact(out);
    open_fact(out, "Command line");
    out += "<code>";
    append_label(out, run._command_line, 2000);
    out += "</code>";
    close_fact(out);
    open_fact(out, "Input");
    out += "<code>";
    append_label(out, run._input, 500);
    out += "</code>";
    close_fact(out);
    open_fact(out, "Table");
    append_count(out, run._genes);
    out += " genes \xC3\x97 ";
    append_count(out, run._samples);
    out += " samples; ";
    append_count(out, pairs);
    out += " pairs scored";
    close_fact(out);
    open_fact(out, "Values");
    append_percent(out, run._zero_share);
    out += " zero, ";
    append_percent(out, run._missing_share);
    out += " missing; ";
    append_count(out, run._constant_genes);
    out += run._constant_genes == 1 ? " constant gene" : " constant genes";
    out += " (all values in one bin: no entropy, never linked)";
    close_fact(out);
    open_fact(out, "Link rule");
    if (!std::isnan(run._fdr_level)) {
        out += "q \xE2\x89\xA4 ";
        append_shortest(out, run._fdr_level);
        out += " (false discovery rate)";
        if (std::isfinite(run._threshold)) {
            out += " and score &gt; ";
            append_shortest(out, run._threshold);
        }
    } else {
        out += "score &gt; ";
        append_shortest(out, run._threshold);
    }
    close_fact(out);
    open_fact(out, "DPI filter");
    if (std::isnan(run._dpi_tolerance)) {
        out += "not applied";
    } else {
        out += "tolerance ";
        append_shortest(out, run._dpi_tolerance);
        out += ": ";
        append_count(out, run._dpi_removed);
        out += " links removed";
    }
    close_fact(out);
    open_fact(out, "Links");
    append_count(out, run._links);
    out += " links among ";
    append_count(out, run._linked_genes);
    out += " genes";
    close_fact(out);
    open_fact(out, "Threads");
    append_integer(out, run._threads);
    close_fact(out);
    open_fact(out, "Time");
    append_number_or_unknown(out, run._seconds, 2, " s");
    out += "; peak memory ";
    if (run._peak_bytes == 0) {
        out += "not measured";
    } else {
        append_megabytes(out, run._peak_bytes);
    }
    close_fact(out);
    out += "</table>\n</section>\n";
}
