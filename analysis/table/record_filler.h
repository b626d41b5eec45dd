// Gene records filled from data lines.
#pragma once

#include <cstdint>
#include <vector>

#include "decimal_value.h"
#include "record_arrays.h"
#include "p_libdata.h"
#include "tab_finder.h"
#include "table_lines.h"
#include "value_fields.h"

// Bytes after a line that RecordFiller::fill may read.
inline constexpr size_t kRecordReadAhead = std::max(kScanReadAhead, kTabReadAhead);

class RecordFiller {
public:
    // Records of ncols values sharing colnames; odd value fields go to report.
    // The value fields are split and converted by `scanner`.
    RecordFiller(uint32_t ncols, char** colnames, ReadReport& report, ValueScanner scanner = value_scanner());

    // Fills an all-zero record from a data line, whose trimmed end is followed
    // by kRecordReadAhead readable bytes. Fields the line does not have read as
    // missing; a line of one field gets an empty Name. `number` is the line's
    // number; the field `nul_column` (0 for none), cut at a NUL byte, is not
    // noted as odd, and a line whose number of fields is not the header's is
    // noted in the report. The line is left as it was.
    void fill(GeneRecord& record, const Line& line, uint64_t number, uint32_t nul_column);
    // fill in two steps: start() allocates the record's texts and arrays and
    // takes its ID and Name; fill_values() allocates nothing, so that other
    // threads can fill the values of records started on this one.
    void start(GeneRecord& record, const Line& line) const;
    void fill_values(GeneRecord& record, const Line& line, uint64_t number, uint32_t nul_column);
    // From now on records[k] takes its arrays from `arrays`.
    void place_in(RecordArrays* arrays, GeneRecord* records)
    {
        arrays_ = arrays;
        records_ = records;
    }
    // Where odd value fields are noted from now on.
    void report_to(ReadReport& report) { report_at_ = &report; }

private:
    uint32_t ncols_;
    char** colnames_;
    ReadReport* report_at_;
    ValueScanner scanner_;
    std::vector<FieldDigits> digits_;  // the value fields of one line
    std::vector<double> divisors_;
    std::vector<OtherField> others_;
    std::vector<const char*> stops_;
    RecordArrays* arrays_ = nullptr;
    GeneRecord* records_ = nullptr;
};
