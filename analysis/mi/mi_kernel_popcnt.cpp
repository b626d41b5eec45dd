// The pair kernel for processors with POPCNT but without AVX2 (x86-64 from
// 2008 to 2013); this unit is built with POPCNT and SSE4.2 enabled and is only
// called after the dispatcher has checked that the processor has them.
#include "mi_dispatch.h"
#include "mi_engine_data.h"

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__POPCNT__)

namespace mi_popcnt {
#include "mi_row_kernel.inc"
}  // namespace mi_popcnt

MiRowKernel mi_popcnt_kernel() { return &mi_popcnt::score_rows; }

#else

// Built without POPCNT (another architecture): the plain kernel stands in.
MiRowKernel mi_popcnt_kernel() { return mi_portable_kernel(); }

#endif
