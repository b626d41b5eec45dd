// The three files of a 10x directory, and the two name lists among them.
#pragma once

#include <string>
#include <vector>

#include "table/byte_reader.h"
#include "tolbrane.h"

struct TenxFiles {
    std::string matrix;    // matrix.mtx or matrix.mtx.gz
    std::string features;  // features.tsv, genes.tsv or either with .gz
    std::string barcodes;  // barcodes.tsv or barcodes.tsv.gz
};

// The directory path as it is shown and joined: trailing slashes dropped.
std::string tenx_directory_name(const char* path);

// The first existing file of each kind, the plain one before the .gz one and
// features before genes; false and the reason when one kind has none.
bool find_tenx_files(const std::string& directory, TenxFiles* files, LoadFailure* failure);

// The lines of a tab-separated name list: per line its first field, and its
// second field, or the first when it has none or an empty one (when seconds
// is not null). A CR before the LF is dropped; blank lines at the end are
// passed over, a blank line before the last line is a failure, and so is a
// list without lines. A field is cut at a NUL byte. Notes (when not null)
// receives a line for fields cut so, empty first fields and first fields
// that repeat an earlier one.
bool read_name_list(const std::string& path, std::vector<std::string>* firsts, std::vector<std::string>* seconds,
                    LoadFailure* failure, std::vector<std::string>* notes = nullptr);

// Why reading a file through the table input failed, as the table reader
// says it, e.g. "cannot open d/barcodes.tsv: No such file or directory".
LoadFailure input_failure(const ByteReader& input, const std::string& path);
// A file that is read but is not what it must be, at `line` (0: none).
LoadFailure malformed_file(const std::string& path, uint64_t line, std::string message);
