#include "p_libadvdata.h"

#include <algorithm>
#include <limits>

#include "always_assert.h"
#include "p_libutil.h"

#define REQUIRE(expression) ALWAYS_ASSERT_TEXT("p_libadvdata", expression, #expression)

ValueRange::ValueRange(float start, float stop, uint32_t pn)
    : _pts(nullptr), _str(start), _stp(stop), _step(0.0f), _pn(pn)
{
    REQUIRE(pn > 0);
    REQUIRE(_stp >= _str);
    _pts = new float[pn];
    const long double span = static_cast<long double>(stop) - start;
    if (pn > 1)
        _step = static_cast<float>(span / (pn - 1));
    else
        _step = span > 0 ? float_inf : float_nan;  // what span / 0 gives
    if (pn == 1) {
        _pts[0] = stop;
        return;
    }
    _pts[0] = start;
    for (uint32_t k = 1; k + 1 < pn; ++k) _pts[k] = _pts[k - 1] + _step;
    _pts[pn - 1] = stop;
}

ValueRange::ValueRange(const ValueRange& other)
    : _pts(new float[other._pn]), _str(other._str), _stp(other._stp), _step(other._step), _pn(other._pn)
{
    std::copy(other._pts, other._pts + other._pn, _pts);
}

ValueRange::~ValueRange()
{
    if (_pts != nullptr) delete[] _pts;
}

void range_histogram(const float* dt, const uint32_t& sz, const ValueRange* rn, uint32_t** pd)
{
    REQUIRE(0 != pd);
    REQUIRE((0 != dt) && (0 < sz));
    REQUIRE(0 != rn);
    REQUIRE(0 == *pd);
    const uint32_t last = rn->_pn - 1;
    uint32_t* counts = new uint32_t[rn->_pn]();
    *pd = counts;
    const long double upper = static_cast<long double>(rn->_stp) - rn->_step;
    for (uint32_t k = 0; k < sz; ++k) {
        const float v = dt[k];
        if (v <= rn->_str) {
            ++counts[0];
        } else if (v >= upper) {
            ++counts[last];
        } else {
            const long double offset = static_cast<long double>(v) - rn->_str;
            // A step that underflowed to 0 must not divide: such a value lies past
            // every point. A NaN value or a NaN step (one point, start = stop)
            // ends in bin 0; the clamp keeps rounding from leaving the array.
            const long double position = rn->_step != 0
                ? offset / rn->_step
                : offset * std::numeric_limits<long double>::infinity();
            uint32_t bin = 0;
            if (position >= last)
                bin = last;
            else if (position >= 1)
                bin = static_cast<uint32_t>(position);
            ++counts[bin];
        }
    }
}
