#include "linked_genes.h"

std::vector<uint8_t> linked_genes(uint32_t n, AssocMatrix MI)
{
    std::vector<uint8_t> flags(n, 0);
    uint8_t* const column_flags = flags.data();
    for (uint32_t j = 1; j < n; ++j) {
        const int8_t* row = MI[j];
        uint8_t row_linked = 0;
        for (uint32_t i = 0; i < j; ++i) {
            const uint8_t linked = row[i] != 0;
            column_flags[i] |= linked;
            row_linked |= linked;
        }
        column_flags[j] |= row_linked;
    }
    return flags;
}
