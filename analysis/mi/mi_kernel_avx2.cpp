// The pair kernel for processors with AVX2, FMA and POPCNT; this unit is
// built with those instructions enabled and is only called after the
// dispatcher has checked that the processor has them.
#include "mi_dispatch.h"
#include "mi_engine_data.h"

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#if defined(__AVX2__)

namespace mi_avx2 {
#include "mi_row_kernel.inc"
}  // namespace mi_avx2

MiRowKernel mi_avx2_kernel() { return &mi_avx2::score_rows; }

#else

// Built without AVX2 (another architecture): the plain kernel stands in.
MiRowKernel mi_avx2_kernel() { return mi_portable_kernel(); }

#endif
