// Reports of a load: why it failed and which value fields were not numbers.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "p_libdata.h"

// Placeholder until the block reader lands: the failure is told from the
// result and the path alone.
int32_t read_table_report(const char* path, GeneTable* table, ReadReport* report)
{
    const int32_t result = read_table(path, table);
    if (report == nullptr) return result;
    *report = ReadReport{};
    if (result == -97) {
        report->_failure = kReadNoHeader;
    } else if (result == -98) {
        struct stat info;
        if (stat(path, &info) != 0) {
            report->_failure = kReadCannotOpen;
            report->_error = errno;
        } else if (S_ISDIR(info.st_mode)) {
            report->_failure = kReadIsDirectory;
        } else {
            report->_failure = kReadNoDataLines;
        }
    }
    return result;
}

std::string read_failure_text(const ReadReport& report, const char* path)
{
    const std::string name = path;
    switch (report._failure) {
    case kReadCannotOpen: return "cannot open " + name + ": " + std::strerror(report._error);
    case kReadIsDirectory: return name + " is a directory";
    case kReadFailed: return "cannot read " + name + ": " + std::strerror(report._error);
    case kReadCorrupt: return name + ": compressed data are truncated or corrupt";
    case kReadNoDataLines: return "no data lines";
    case kReadNoHeader: return "no header line (a line holding ID and Name and at least three tab-separated fields)";
    case kReadChanged: return name + " changed while it was read";
    default: return "";
    }
}

std::string odd_values_text(const ReadReport& report)
{
    if (report._odd_fields == 0) return "";
    char text[160];
    std::snprintf(text, sizeof text, "%llu value field%s not plain numbers; the first, line %llu, column %u: '%s'",
                  static_cast<unsigned long long>(report._odd_fields), report._odd_fields == 1 ? " was" : "s were",
                  static_cast<unsigned long long>(report._odd_line), report._odd_column, report._odd_text);
    return text;
}
