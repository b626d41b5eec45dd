#include "report_writer.h"

#include <cmath>
#include <numeric>

#include "network/export_text.h"
#include "report_page_style.h"
#include "report_sections.h"
#include "report_text.h"

namespace {

// Nothing may be fetched: no scripts, styles, fonts, images or connections
// from anywhere but the page itself.
constexpr const char* kContentPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; "
    "base-uri 'none'; form-action 'none'";

void append_summary(std::string& out, const RunReport& report)
{
    const ReportRunFacts& run = report._run;
    out += "<p class=\"lead\"><code>";
    append_label(out, run._input, 120);
    out += "</code>: ";
    append_count(out, run._links);
    out += run._links == 1 ? " link among " : " links among ";
    append_count(out, run._linked_genes);
    out += run._linked_genes == 1 ? " gene" : " genes";
    if (!std::isnan(run._fdr_level)) {
        out += " at q \xE2\x89\xA4 ";
        append_shortest(out, run._fdr_level);
    } else if (!std::isnan(run._threshold)) {
        out += " at threshold ";
        append_shortest(out, run._threshold);
    }
    out += ", of ";
    append_count(out, run._genes);
    out += " genes \xC3\x97 ";
    append_count(out, run._samples);
    out += " samples.</p>\n";
}

}  // namespace

std::string run_report_html(const RunReport& report)
{
    std::string out;
    out.reserve(256 * 1024);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    out += kContentPolicy;
    out += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Tolbrane report: ";
    append_label(out, report._run._input, 80);
    out += "</title>\n<style>";
    out += kReportStyleSheet;
    out += "</style>\n</head>\n<body>\n<header><h1>Tolbrane run report</h1>\n";
    append_summary(out, report);
    out += "</header>\n<main>\n";
    append_run_section(out, report);
    append_score_section(out, report);
    append_network_section(out, report);
    append_joint_section(out, report);
    out += "</main>\n<footer>Written by tolbrane ";
    append_label(out, report._run._version, 100);
    out += ". Hover over a mark for its numbers. Everything on this page is in this one file.</footer>\n"
           "<div id=\"tip\" hidden></div>\n<script>";
    out += kReportScript;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

bool write_run_report(std::FILE* out, const RunReport& report)
{
    ExportOutput output(out);
    output.text() = run_report_html(report);
    return output.finish();
}
