// Which kernel and which forms of genes a run of the engine takes. The
// library's public functions take the automatic choice; the tests run every
// choice through the internal entry points (mi_entry_points.h).
#pragma once

// The pair kernels, one per instruction set. Automatic takes the widest one
// the processor runs.
enum class MiKernelChoice { Automatic, Portable, Popcnt, Avx2 };

// How genes are held: each the cheaper way, or all by their exceptions (which
// puts the walks and the intersections of exceptions to work on any table).
enum class MiGeneForms { Cheapest, ExceptionsOnly };

struct MiEngineChoice {
    MiKernelChoice kernel = MiKernelChoice::Automatic;
    MiGeneForms forms = MiGeneForms::Cheapest;
};
