#include "record_filler.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "p_libutil.h"
#include "tab_finder.h"
#include "table_load.h"
#include "text_copy.h"

namespace {

// The tab that ends the field, or end. IDs and Names are short: a library
// call would cost more than the search.
inline char* field_end(char* field, char* end)
{
#if defined(__SSE2__)
    const __m128i tab = _mm_set1_epi8('\t');
    for (char* p = field; p < end; p += 16) {
        const unsigned bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), tab)));
        if (bits != 0) return std::min(p + std::countr_zero(bits), end);
    }
    return end;
#else
    char* tab = static_cast<char*>(std::memchr(field, '\t', static_cast<size_t>(end - field)));
    return tab != nullptr ? tab : end;
#endif
}

}  // namespace

RecordFiller::RecordFiller(uint32_t ncols, char** colnames, ReadReport& report, ValueScanner scanner)
    : ncols_(ncols),
      colnames_(colnames),
      report_at_(&report),
      scanner_(scanner),
      digits_(ncols),
      divisors_(ncols, 1.0),  // columns a scan passes over still divide by a power of ten
      others_(ncols),
      stops_(size_t{ncols} + kScanStopSlack)
{
}

void RecordFiller::fill(GeneRecord& record, const Line& line, uint64_t number, uint32_t nul_column)
{
    start(record, line);
    fill_values(record, line, number, nul_column);
}

void RecordFiller::start(GeneRecord& record, const Line& line) const
{
    char* const begin = line.begin;
    char* const end = line.end;
    char* const id_end = field_end(begin, end);
    char* const name_end = id_end < end ? field_end(id_end + 1, end) : end;
    record._id = copy_text(begin, static_cast<size_t>(id_end - begin));
    record._name = id_end < end ? copy_text(id_end + 1, static_cast<size_t>(name_end - id_end - 1)) : copy_text("", 0);
    if (arrays_ != nullptr) {
        const auto k = static_cast<uint64_t>(&record - records_);
        record._values = arrays_->values(k);
        record._mask = arrays_->mask(k);
        arrays_->take();
    } else {
        record._values = new float[ncols_];
        record._mask = new uint8_t[ncols_];
    }
    record._ncols = ncols_;
    record._colnames = colnames_;
}

void RecordFiller::fill_values(GeneRecord& record, const Line& line, uint64_t number, uint32_t nul_column)
{
    char* const begin = line.begin;
    char* const end = line.end;
    const char after_line = *end;
    *end = '\0';
    char* const id_end = field_end(begin, end);
    char* const name_end = id_end < end ? field_end(id_end + 1, end) : end;
    float* const values = record._values;
    uint8_t* const mask = record._mask;
    ReadReport& report = *report_at_;
    ValueScan scan{digits_.data(), divisors_.data(), others_.data(), 0, stops_.data()};
    const uint32_t given = name_end < end ? scanner_(name_end + 1, end, ncols_, scan) : 0;
    convert_field_digits(scan.digits, scan.divisors, given, values);
    std::memset(mask, 1, given);
    std::memset(mask + given, 0, ncols_ - given);
    std::fill(values + given, values + ncols_, float_nan);
    uint32_t present = given;
    for (uint32_t k = 0; k < scan.other_count; ++k) {
        const OtherField& other = scan.others[k];
        const uint32_t j = other.column;
        char* const field = const_cast<char*>(other.begin);
        char* const field_stop = const_cast<char*>(other.end);
        if (*field == 'N' || *field == 'n') {
            values[j] = float_nan;
            mask[j] = 0;
            --present;
            continue;
        }
        const FieldValue read = read_value_field(field, field_stop);
        values[j] = read.value;
        if (!read.plain && j + 3 != nul_column)
            note_odd_value(report, number, j + 3, field, static_cast<size_t>(field_stop - field), read.value);
    }
    *end = after_line;
    // Lines of the header's width are the rule; the count costs a fraction of
    // the value scan.
    const size_t fields = 1 + count_tabs(begin, end);
    if (fields != size_t{ncols_} + 2) {
        const size_t trimmed = static_cast<size_t>(begin - line.raw);
        const bool shifted = trimmed > 0 && std::memchr(line.raw, '\t', trimmed) != nullptr;
        note_ragged_line(report, number, static_cast<uint32_t>(std::min<size_t>(fields, UINT32_MAX)), shifted);
    }
    record._npresent = present;
}
