// The pair kernel for any processor: baseline instructions only.
#include "mi_dispatch.h"
#include "mi_engine_data.h"

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace mi_portable {
#include "mi_row_kernel.inc"
}  // namespace mi_portable

MiRowKernel mi_portable_kernel() { return &mi_portable::score_rows; }
