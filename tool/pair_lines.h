// The lines of the linked-pair list, one per linked pair, without the header.
#pragma once

#include <cstdint>
#include <cstdio>

#include "p_libdata.h"
#include "text_buffer.h"

// Appends "%-14s\t%-14s\t%d\n" with the IDs of genes i < j and cell [i][j] for
// every pair whose lower cell [j][i] is nonzero, ordered by i, then by j.
// Reads the lower triangle row by row, 512 columns at a time.
void write_pair_lines(TextBuffer& out, GeneTable gs, uint32_t n, AssocMatrix MI);

// The same through fprintf, walking each column down: the reference.
void write_pair_lines_reference(FILE* out, GeneTable gs, uint32_t n, AssocMatrix MI);
