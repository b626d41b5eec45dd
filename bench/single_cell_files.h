// A synthetic single-cell table written as the tool's tab-separated table and
// as the 10x directory that single-cell pipelines write.
#pragma once

#include <string>

#include "single_cell_table.h"

// The tab-separated table: a header of ID, Name and the barcodes, then one
// line per gene with its counts. Written gene by gene.
bool write_single_cell_tsv(const SingleCellTable& table, const std::string& path, std::string* failure);

// The 10x directory (created when missing): matrix.mtx, "%%MatrixMarket
// matrix coordinate integer general" with the nonzero counts cell by cell,
// genes ascending within a cell, as 10x writes it; features.tsv with ID, Name
// and "Gene Expression"; barcodes.tsv. With a gzip level (1 to 9) each file
// is written as NAME.gz instead; the other form of each file is removed.
// Takes one pass over the table to count the nonzero entries and one to
// write them.
bool write_single_cell_10x(const SingleCellTable& table, const std::string& directory, int gzip_level,
                           std::string* failure);
