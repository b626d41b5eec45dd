// The gene table: its model, the expression table reader, the Pearson
// correlation builder and per-gene / per-column statistics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One gene: one data line of the expression table.
struct GeneRecord {
    char* _id;           // identifier, first field of the line (owned)
    char* _name;         // name, second field of the line (owned)
    uint8_t* _mask;      // 1 where the column holds a number, 0 where missing (owned)
    char** _colnames;    // sample-column names, shared by every record of a table
    uint32_t _ncols;     // number of sample columns
    uint32_t _npresent;  // number of mask bytes equal to 1
    float* _values;      // one value per column; float_nan where missing (owned)
};

// Pointer to the first of n + 1 records; the last record is all zero.
using GeneTable = GeneRecord*;

// Square matrix of n rows of n signed bytes: cell [j][i] with j < i holds the
// score of genes j and i times 100, cell [i][j] is nonzero when they are linked.
using AssocMatrix = int8_t**;

// Number of records before the first one whose _values is null.
// Requires gs != null.
uint32_t gene_count(GeneTable gs);
// Releases _id, _name, _mask and _values of g (the non-null ones); the shared
// column names are left alone and the fields are not reset.
void free_gene(GeneRecord* g);
// Releases the whole table: the column names once, every record's blocks and
// the record block. Requires gs != null.
void free_table(GeneTable gs);

// Remove tab, LF, CR and space from the end / the start / both ends of s, in
// place; each returns s.
char* trim_right(char* s);
char* trim_left(char* s);
char* trim(char* s);

// Reads a tab-separated expression table in two passes. A non-null *table on
// entry has its record block released first. On success *table owns the new
// table and the result is the number of data lines; on failure *table is null
// and the result is -98 (no data line, or the file cannot be read) or -97
// (data lines but no header line holding "ID", "Name" and three fields).
int32_t read_table(const char* path, GeneTable* table);

// Why a load failed (kReadOk when it did not).
enum ReadFailure : int32_t {
    kReadOk = 0,
    kReadCannotOpen,   // the path cannot be opened; _error holds errno
    kReadIsDirectory,  // the path names a directory
    kReadFailed,       // reading failed part way; _error holds errno
    kReadCorrupt,      // compressed data are truncated or corrupt
    kReadNoDataLines,  // no data line at all (result -98)
    kReadNoHeader,     // data lines but no header line (result -97)
    kReadChanged,      // the file changed between or during the two passes (another file, another
                       // size or time, not the lines the first pass counted)
    kReadCompressed,   // compressed in a format other than gzip (bzip2, xz, zstd, zip); _error
                       // tells which, read_failure_text names it
};

// What one load found: its failure, and the value fields that were not plain
// decimal numbers filling their field (text read as 0, an empty field
// included, numbers cut short, infinities and values beyond the float range)
// together with the lines cut at a NUL byte; the data lines whose number of
// fields is not the header's; a header line cut at a NUL byte. Missing values
// are not odd.
struct ReadReport {
    int32_t _failure;       // a ReadFailure
    int32_t _error;         // errno for kReadCannotOpen and kReadFailed, the format for
                            // kReadCompressed, else 0
    uint64_t _odd_fields;   // how many value fields were not plain numbers, data lines cut at NUL included
    uint64_t _odd_line;     // 1-based line number of the first of them
    uint32_t _odd_column;   // 1-based field number of the first, ID and Name being 1 and 2
    char _odd_text[48];     // the first one's text, cut to fit, NUL-terminated; control
                            // bytes shown as \0 or \xNN
    float _odd_value;       // what the first one was read as
    int32_t _odd_nul;       // 1 when the first is a NUL byte, which cuts its line there
    uint32_t _header_fields;      // fields of the header line (sample columns + 2)
    uint32_t _header_nul_column;  // field of the header line that a NUL byte cut, 0 for none
    uint64_t _header_line;        // 1-based line number of the header
    uint64_t _ragged_lines;       // data lines with more or fewer fields than the header
    uint64_t _ragged_line;        // 1-based line number of the first of them
    uint32_t _ragged_fields;      // how many fields it has
    int32_t _ragged_shifted;      // 1 when it lost an empty first field to trimming
};

// read_table, also filling *report (which may be null). A load that fails
// for any reason leaves *table null and returns -98, or -97 without a header.
int32_t read_table_report(const char* path, GeneTable* table, ReadReport* report);

// The reason for a failed load as one line without a line end, e.g. "cannot
// open t.txt: No such file or directory"; empty after a good load.
std::string read_failure_text(const ReadReport& report, const char* path);
// One line summing up the value fields that were not plain numbers; empty
// when there were none.
std::string odd_values_text(const ReadReport& report);
// One line summing up the data lines whose number of fields is not the
// header's; empty when there were none.
std::string ragged_lines_text(const ReadReport& report);
// One line telling that a NUL byte cut the header line; empty when none did.
std::string header_cut_text(const ReadReport& report);
// The notes on a load that succeeded, one line each: header_cut_text,
// odd_values_text and ragged_lines_text, those that are not empty.
std::vector<std::string> read_notes(const ReadReport& report);

// finite_mean / finite_sd of one gene's values; count receives the number of
// finite values. Requires g != null.
float gene_mean(const GeneRecord* g, uint32_t& count);
float gene_sd(const GeneRecord* g, uint32_t& count);
// finite_mean / finite_sd of one sample column over the first n genes.
float column_mean(GeneTable gs, const uint32_t& n, const uint32_t& column);
float column_sd(GeneTable gs, const uint32_t& n, const uint32_t& column);

// Pearson correlation of two genes of one table over the columns both have
// present, in extended precision; 0 when fewer than three are shared.
long double gene_correlation(const GeneRecord* A, const GeneRecord* B);
// Fills the upper cells of a freshly created MI with round(100 r) and, for
// pairs whose |r| passes pow(threshold, 1 / power), the lower cell with
// round(100 r^power); counts each gene's links (modulo 256) into link_counts
// and sums its linked correlations into corr_sums (both n entries, cleared
// first).
void build_correlation_matrix(GeneTable gs, uint8_t* link_counts, float* corr_sums,
                              const uint32_t& n, int32_t power, const float& threshold,
                              AssocMatrix MI);
