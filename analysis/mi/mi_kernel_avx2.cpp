// The pair kernel for processors of the Avx2 instruction set
// (instruction_sets.inc: AVX2, FMA, BMI1, BMI2, LZCNT, POPCNT); this unit is
// built with those instructions enabled and is only called after the
// dispatcher has checked that the processor has them all.
#include "mi_dispatch.h"
#include "mi_engine_data.h"
#include "mi_pair_costs.h"

#include <bit>
#include <cstdint>
#include <utility>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#if defined(__AVX2__)

namespace mi_avx2 {
#include "mi_kernel_body.inc"
}  // namespace mi_avx2

MiRowKernel mi_avx2_kernel() { return &mi_avx2::score_rows; }

#else

// Built without AVX2 (another architecture): the plain kernel stands in.
MiRowKernel mi_avx2_kernel() { return mi_portable_kernel(); }

#endif
