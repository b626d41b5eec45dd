// How a normalised mutual-information score becomes a matrix cell; shared by
// the reference builder and the fast engine so both round alike.
#pragma once

#include <cmath>
#include <cstdint>

// round(100 score), halves away from zero; 0 for a score that is not finite.
inline int8_t mi_score_cell(long double score)
{
    if (!std::isfinite(score)) return 0;
    const double rounded = std::round(static_cast<double>(100.0L * score));
    if (!(std::fabs(rounded) < 2147483648.0)) return 0;
    return static_cast<int8_t>(static_cast<int32_t>(rounded));
}
