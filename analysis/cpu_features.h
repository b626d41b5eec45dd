// The processor features the library's wider units need, and this
// processor's, read once. The features and the instruction sets that group
// them are listed once, in instruction_sets.inc, which also gives each unit's
// compile flags; the choice of a unit from a feature set is a plain function
// of it, so that any processor's choice can be tested.
#pragma once

#include <cstdint>

// One bit per feature of instruction_sets.inc.
using CpuFeatureSet = uint32_t;

namespace cpu {

enum FeatureIndex : uint32_t {
#define CPU_FEATURE(name, flag) k##name##Index,
#define INSTRUCTION_SET(name, features)
#include "instruction_sets.inc"
#undef CPU_FEATURE
#undef INSTRUCTION_SET
    kFeatureCount
};

// The features, cpu::Avx2 and so on, each its bit.
#define CPU_FEATURE(name, flag) inline constexpr CpuFeatureSet name = CpuFeatureSet{1} << k##name##Index;
#define INSTRUCTION_SET(name, features)
#include "instruction_sets.inc"
#undef CPU_FEATURE
#undef INSTRUCTION_SET

// The instruction sets, cpu::kAvx2Set and so on: the features each needs.
#define CPU_FEATURE(name, flag)
#define INSTRUCTION_SET(name, features) inline constexpr CpuFeatureSet k##name##Set = features;
#include "instruction_sets.inc"
#undef CPU_FEATURE
#undef INSTRUCTION_SET

// Whether a processor with `features` runs code built for instruction set `set`.
constexpr bool runs(CpuFeatureSet features, CpuFeatureSet set) { return (features & set) == set; }

}  // namespace cpu

// This processor's features (none but on x86), read on the first call and
// kept. The wide vector features count only where the operating system saves
// the vector registers.
CpuFeatureSet cpu_features();
