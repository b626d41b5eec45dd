#include "record_filler.h"

#include <algorithm>

#include "p_libutil.h"
#include "plain_decimal.h"
#include "table_load.h"
#include "text_copy.h"

RecordFiller::RecordFiller(uint32_t ncols, char** colnames, ReadReport& report)
    : ncols_(ncols), colnames_(colnames), report_(report), tabs_(size_t{ncols} + 2 + kTabSlack)
{
}

void RecordFiller::fill(GeneRecord& record, const Line& line, uint64_t number, uint32_t nul_column)
{
    char* const begin = line.begin;
    char* const end = line.end;
    const char after_line = *end;
    *end = '\0';
    const char** const tabs = tabs_.data();
    const size_t tab_count = find_tabs(begin, end, tabs, size_t{ncols_} + 2);
    const auto stop_of = [&](size_t k) { return k < tab_count ? tabs[k] : end; };
    record._id = copy_text(begin, static_cast<size_t>(stop_of(0) - begin));
    record._name = tab_count > 0 ? copy_text(tabs[0] + 1, static_cast<size_t>(stop_of(1) - tabs[0] - 1))
                                 : copy_text("", 0);
    const uint32_t given = tab_count > 0 ? static_cast<uint32_t>(std::min<size_t>(ncols_, tab_count - 1)) : 0;
    float* const values = new float[ncols_];
    uint8_t* const mask = new uint8_t[ncols_]();
    uint32_t present = 0;
    for (uint32_t j = 0; j < given; ++j) {
        char* const field = const_cast<char*>(tabs[j + 1] + 1);
        char* const field_stop = const_cast<char*>(stop_of(j + 2));
        if (*field == 'N' || *field == 'n') {
            values[j] = float_nan;
            continue;
        }
        mask[j] = 1;
        ++present;
        if (read_plain_decimal(field, field_stop, values[j])) continue;
        const FieldValue read = read_value_field(field, field_stop);
        values[j] = read.value;
        if (!read.plain && j + 3 != nul_column)
            note_odd_value(report_, number, j + 3, field, static_cast<size_t>(field_stop - field), read.value);
    }
    std::fill(values + given, values + ncols_, float_nan);
    *end = after_line;
    record._values = values;
    record._ncols = ncols_;
    record._mask = mask;
    record._npresent = present;
    record._colnames = colnames_;
}
