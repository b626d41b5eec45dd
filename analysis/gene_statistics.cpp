#include "p_libdata.h"

#include <cstring>

#include "always_assert.h"
#include "p_libutil.h"

#define REQUIRE(expression) ALWAYS_ASSERT_TEXT("p_libdata", expression, #expression)

namespace {

// Copies one column of the first n genes, NaNs bit for bit, and applies stat.
float column_statistic(GeneTable gs, uint32_t n, uint32_t column,
                       float (*stat)(const float*, const uint32_t&, uint32_t&))
{
    float* values = new float[n];
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(values + i, gs[i]._values + column, sizeof(float));
    uint32_t count = 0;
    const float result = stat(values, n, count);
    delete[] values;
    return result;
}

}  // namespace

float gene_mean(const GeneRecord* g, uint32_t& count)
{
    REQUIRE(0 != g);
    return finite_mean(g->_values, g->_ncols, count);
}

float gene_sd(const GeneRecord* g, uint32_t& count)
{
    REQUIRE(0 != g);
    return finite_sd(g->_values, g->_ncols, count);
}

float column_mean(GeneTable gs, const uint32_t& n, const uint32_t& column)
{
    return column_statistic(gs, n, column, finite_mean);
}

float column_sd(GeneTable gs, const uint32_t& n, const uint32_t& column)
{
    return column_statistic(gs, n, column, finite_sd);
}
