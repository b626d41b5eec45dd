// The gene lines of the filtered table, without the header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "p_libdata.h"
#include "text_buffer.h"

// Appends "%s\t%s" of ID and name, then "\t%lg" of each present value or
// "\tNA" of each missing one, and "\n", for every gene that some other gene
// is linked to, in table order.
void write_filtered_lines(TextBuffer& out, GeneTable gs, uint32_t n, AssocMatrix MI);
// The same for the genes flagged in `linked` (one flag per gene).
void write_filtered_genes(TextBuffer& out, GeneTable gs, uint32_t n, const std::vector<uint8_t>& linked);
