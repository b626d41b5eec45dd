#include "p_libadvdata.h"

#include <cstring>

#include "always_assert.h"

#define REQUIRE(expression) ALWAYS_ASSERT_TEXT("p_libadvdata", expression, #expression)

namespace {

// The body of histogram17, shared with compute_gene_histogram so that both
// report the same assertion texts.
void count_bins(const float* dt, const uint32_t& sz, uint32_t* pd)
{
    REQUIRE(0 != pd);
    REQUIRE((0 != dt) && (0 < sz));
    REQUIRE(0 == *pd);
    for (uint32_t k = 0; k < sz; ++k) ++pd[value_bin(dt[k])];
}

}  // namespace

void histogram17(const float* dt, const uint32_t& sz, uint32_t* pd) { count_bins(dt, sz, pd); }

void joint_histogram17(const float* dt1, const float* dt2, const uint32_t& sz, JointHistogram* pd)
{
    REQUIRE(0 != pd);
    REQUIRE((0 != dt1) && (0 != dt2) && (0 < sz));
    std::memset(pd->_cells, 0, sizeof pd->_cells);
    for (uint32_t k = 0; k < sz; ++k) pd->_cells[kBinCount * value_bin(dt1[k]) + value_bin(dt2[k])] += 1.0f;
}

void compute_gene_histogram(GeneHistogram* h, const GeneRecord* g)
{
    h->_calc = 1;
    h->_gene = g;
    count_bins(g->_values, g->_ncols, h->_hist);
}
