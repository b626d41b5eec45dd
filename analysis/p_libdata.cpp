#include "p_libdata.h"

#include "always_assert.h"
#include "table/record_arrays.h"

#define REQUIRE(expression) ALWAYS_ASSERT_TEXT("p_libdata", expression, #expression)

uint32_t gene_count(GeneTable gs)
{
    REQUIRE(0 != gs);
    uint32_t n = 0;
    while (gs[n]._values != nullptr) ++n;
    return n;
}

namespace {

void free_texts(GeneRecord* g)
{
    if (g->_id != nullptr) delete[] g->_id;
    if (g->_name != nullptr) delete[] g->_name;
}

}  // namespace

void free_gene(GeneRecord* g)
{
    free_texts(g);
    RecordArrays::free_arrays(g, 1);
}

void free_table(GeneTable gs)
{
    const uint32_t n = gene_count(gs);
    if (n > 0 && gs[0]._colnames != nullptr) {
        for (uint32_t k = 0; k < gs[0]._ncols; ++k)
            if (gs[0]._colnames[k] != nullptr) delete[] gs[0]._colnames[k];
        delete[] gs[0]._colnames;
    }
    for (uint32_t k = 0; k < n; ++k) free_texts(&gs[k]);
    RecordArrays::free_arrays(gs, n);  // under one look-up of the blocks
    delete[] gs;
}
