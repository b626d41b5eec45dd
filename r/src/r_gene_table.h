// A gene table over the values of an R numeric matrix of genes x samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "p_libdata.h"

// The values rounded to float, gene by gene; NA and NaN are missing values
// (mask 0). The records own nothing (no free_table): the buffers go with the
// object.
class RGeneTable {
public:
    // columns: the matrix as R holds it, column by column (genes x samples).
    RGeneTable(const double* columns, uint32_t genes, uint32_t samples);
    RGeneTable(const RGeneTable&) = delete;
    RGeneTable& operator=(const RGeneTable&) = delete;

    GeneTable get() { return records_.data(); }

private:
    std::unique_ptr<float[]> values_;
    std::unique_ptr<uint8_t[]> mask_;
    std::vector<char*> colnames_;
    std::vector<GeneRecord> records_;
};
