// The pair kernel for any processor: baseline instructions only.
#include "mi_dispatch.h"
#include "mi_engine_data.h"
#include "mi_pair_costs.h"

#include <bit>
#include <cstdint>
#include <utility>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace mi_portable {
#include "mi_kernel_body.inc"
}  // namespace mi_portable

MiRowKernel mi_portable_kernel() { return &mi_portable::score_rows; }
