// The pair kernel for processors with POPCNT but without AVX2 (x86-64 from
// 2008 to 2013): the Popcnt instruction set of instruction_sets.inc. This unit
// is built with its instructions enabled and is only called after the
// dispatcher has checked that the processor has them.
#include "mi_dispatch.h"
#include "mi_engine_data.h"
#include "mi_pair_costs.h"

#include <bit>
#include <cstdint>
#include <utility>

#if defined(__POPCNT__)

namespace mi_popcnt {
#include "mi_kernel_body.inc"
}  // namespace mi_popcnt

MiRowKernel mi_popcnt_kernel() { return &mi_popcnt::score_rows; }

#else

// Built without POPCNT (another architecture): the plain kernel stands in.
MiRowKernel mi_popcnt_kernel() { return mi_portable_kernel(); }

#endif
