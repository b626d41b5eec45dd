// The normalised mutual-information builder: the straightforward version, kept
// as the reference that any faster engine must match cell for cell.
#include <cmath>
#include <cstddef>

#include "always_assert.h"
#include "mi/mi_cell.h"
#include "p_libadvdata.h"

#define REQUIRE(expression) ALWAYS_ASSERT_TEXT("p_libadvdata", expression, #expression)

long double mutual_information(const GeneHistogram& a, const GeneHistogram& b,
                               const JointHistogram* pd, float scale, float offset)
{
    // The visiting order and the float accumulator fix the rounding of the
    // result; both are part of what the scores mean.
    float S = 0.0f;
    for (int r = kBinCount - 1; r >= 0; --r) {
        if (a._hist[r] == 0) continue;
        for (int c = kBinCount - 1; c >= 0; --c) {
            const float J = pd->_cells[kBinCount * r + c];
            if (J == 0.0f || b._hist[c] == 0) continue;
            const uint64_t product = uint64_t{a._hist[r]} * b._hist[c];
            const long double q = static_cast<long double>(J) / static_cast<long double>(product);
            const double L = std::log2(static_cast<double>(q));
            const long double term = static_cast<long double>(J) * (static_cast<long double>(L) + offset);
            S = static_cast<float>(S + term);
        }
    }
    return S * static_cast<long double>(scale);
}

namespace {

// A gene whose values all share one bin has no entropy: its scores would be
// the quotient of two rounding residues, so they are set to 0 instead.
bool occupies_one_bin(const GeneHistogram& h)
{
    int occupied = 0;
    for (uint32_t bin = 0; bin < kBinCount; ++bin) occupied += h._hist[bin] != 0;
    return occupied <= 1;
}

}  // namespace

void build_mi_matrix_reference(GeneTable gs, const uint32_t& sz, const float& threshold, AssocMatrix MI)
{
    REQUIRE(sz > 0);
    REQUIRE(NULL != gs);
    REQUIRE(NULL != MI);
    REQUIRE(NULL != *MI);

    const uint32_t n = sz;
    const uint32_t N = gs[0]._ncols;
    const float invN = static_cast<float>(1.0L / N);
    const float LN = static_cast<float>(std::log2(static_cast<double>(N)));

    GeneHistogram* cache = new GeneHistogram[n]();
    if (n == 1) {
        delete[] cache;
        return;
    }

    JointHistogram joint;
    for (uint32_t j = n - 1; j-- > 0;) {
        if (!cache[j]._calc) compute_gene_histogram(&cache[j], &gs[j]);
        joint_histogram17(gs[j]._values, gs[j]._values, N, &joint);
        const float H = static_cast<float>(mutual_information(cache[j], cache[j], &joint, invN, LN));
        MI[j][j] = 100;
        const bool no_entropy = occupies_one_bin(cache[j]);

        for (uint32_t i = j + 1; i < n; ++i) {
            if (!cache[i]._calc) compute_gene_histogram(&cache[i], &gs[i]);
            if (no_entropy) {
                MI[j][i] = 0;
                continue;
            }
            joint_histogram17(gs[j]._values, gs[i]._values, N, &joint);
            const long double I = mutual_information(cache[j], cache[i], &joint, invN, LN);
            const long double score = I / H;
            MI[j][i] = mi_score_cell(score);
            if (std::fabs(static_cast<float>(score)) > threshold) MI[i][j] = MI[j][i];
        }
    }
    delete[] cache;
}
