#include "r_gene_table.h"

#include <cmath>

#include "p_libutil.h"

namespace {

// ID, Name and column name of every gene; the library never writes through it.
char kNoText[] = "";

}  // namespace

RGeneTable::RGeneTable(const double* columns, uint32_t genes, uint32_t samples)
    : values_(new float[size_t{genes} * samples]),
      mask_(new uint8_t[size_t{genes} * samples]),
      colnames_(samples, kNoText),
      records_(size_t{genes} + 1)  // value-initialised: the last one is the all-zero terminator
{
    const size_t n = genes;
    const size_t ncols = samples;
    // Read R's matrix column by column, write each gene's row.
    for (size_t k = 0; k < ncols; ++k) {
        const double* column = columns + k * n;
        for (size_t g = 0; g < n; ++g) {
            const auto v = static_cast<float>(column[g]);
            const bool present = !std::isnan(v);
            values_[g * ncols + k] = present ? v : float_nan;
            mask_[g * ncols + k] = present;
        }
    }
    for (size_t g = 0; g < n; ++g) {
        uint32_t present = 0;
        for (size_t k = 0; k < ncols; ++k) present += mask_[g * ncols + k];
        records_[g] = GeneRecord{kNoText, kNoText, &mask_[g * ncols], colnames_.data(), samples, present,
                                 &values_[g * ncols]};
    }
}
