// The result writers done the plain way, through fprintf and searches of
// every gene's partners: the references the fast writers are tested against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "p_libdata.h"

// The pair lines "%-14s\t%-14s\t%d\n" of every linked pair, walking each
// column down.
void write_pair_lines_reference(FILE* out, GeneTable gs, uint32_t n, AssocMatrix MI);

// The filtered table's gene lines, each gene's partners searched in index
// order.
void write_filtered_lines_reference(FILE* out, GeneTable gs, uint32_t n, AssocMatrix MI);

// One flag per gene, 1 when it is linked to some other gene, found by
// searching every gene's partners in index order.
std::vector<uint8_t> linked_genes_reference(uint32_t n, AssocMatrix MI);

// "%lg" of a value through snprintf, at out; returns the end of the text.
char* format_value_reference(char* out, float value);
