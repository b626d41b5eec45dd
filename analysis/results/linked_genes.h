// Which genes take part in at least one linked pair.
#pragma once

#include <cstdint>
#include <vector>

#include "p_libdata.h"

// One flag per gene, 1 when some lower cell of its row or its column is
// nonzero; one row-wise pass over the lower triangle.
std::vector<uint8_t> linked_genes(uint32_t n, AssocMatrix MI);
