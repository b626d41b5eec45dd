// Which instruction-set units run on which processors: the engine's kernel and
// the reader's value scanner, each a plain function of a feature set, over the
// processors that matter (a unit must never run where one of the features it
// was built with is missing).
#include <gtest/gtest.h>

#include "cpu_features.h"
#include "mi/mi_dispatch.h"
#include "table/value_fields.h"

namespace {

struct Processor {
    const char* name;
    CpuFeatureSet features;
    MiKernelChoice kernel;  // what Automatic takes
    bool avx2_scanner;
};

constexpr CpuFeatureSet kHaswell = cpu::Sse42 | cpu::Popcnt | cpu::Avx | cpu::Avx2 | cpu::Fma | cpu::Bmi1 |
                                   cpu::Bmi2 | cpu::Lzcnt;

const Processor kProcessors[] = {
    {"plain x86-64", 0, MiKernelChoice::Portable, false},
    {"POPCNT alone (no SSE4.2)", cpu::Popcnt, MiKernelChoice::Portable, false},
    {"POPCNT and SSE4.2", cpu::Popcnt | cpu::Sse42, MiKernelChoice::Popcnt, false},
    {"AVX2 without BMI1 and BMI2", kHaswell & ~(cpu::Bmi1 | cpu::Bmi2), MiKernelChoice::Popcnt, false},
    {"AVX2 without BMI2", kHaswell & ~cpu::Bmi2, MiKernelChoice::Popcnt, false},
    {"AVX2 without LZCNT", kHaswell & ~cpu::Lzcnt, MiKernelChoice::Popcnt, false},
    {"AVX2 whose registers the system does not save", kHaswell & ~(cpu::Avx | cpu::Avx2 | cpu::Fma),
     MiKernelChoice::Popcnt, false},
    {"all of them", kHaswell, MiKernelChoice::Avx2, true},
};

TEST(Dispatch, EachProcessorTakesTheWidestUnitItRuns)
{
    for (const Processor& processor : kProcessors) {
        EXPECT_EQ(mi_kernel_for(MiKernelChoice::Automatic, processor.features), processor.kernel) << processor.name;
        const ValueScanner expected = processor.avx2_scanner ? scan_value_fields_avx2 : scan_value_fields_portable;
        EXPECT_EQ(value_scanner_for(processor.features), expected) << processor.name;
    }
}

TEST(Dispatch, AKernelAskedForFallsBackToOneTheProcessorRuns)
{
    for (const Processor& processor : kProcessors) {
        EXPECT_EQ(mi_kernel_for(MiKernelChoice::Portable, processor.features), MiKernelChoice::Portable);
        const MiKernelChoice popcnt = mi_kernel_for(MiKernelChoice::Popcnt, processor.features);
        EXPECT_EQ(popcnt, processor.kernel == MiKernelChoice::Portable ? MiKernelChoice::Portable : MiKernelChoice::Popcnt)
            << processor.name;
        EXPECT_EQ(mi_kernel_for(MiKernelChoice::Avx2, processor.features), processor.kernel) << processor.name;
    }
}

TEST(Dispatch, EveryUnitNeedsWhatItWasBuiltWith)
{
    // The sets of instruction_sets.inc: the AVX2 units use BMI and LZCNT
    // instructions besides AVX2 itself, and the POPCNT unit SSE4.2.
    EXPECT_TRUE(cpu::runs(cpu::kAvx2Set, cpu::kPopcntSet));
    for (const CpuFeatureSet feature : {cpu::Avx2, cpu::Fma, cpu::Bmi1, cpu::Bmi2, cpu::Lzcnt, cpu::Popcnt})
        EXPECT_NE(cpu::kAvx2Set & feature, 0u);
    EXPECT_EQ(cpu::kPopcntSet, cpu::Popcnt | cpu::Sse42);
    // This processor's choice is the one for its features, read once.
    EXPECT_EQ(cpu_features(), cpu_features());
    EXPECT_EQ(value_scanner(), value_scanner_for(cpu_features()));
    EXPECT_EQ(mi_row_kernel(MiKernelChoice::Automatic), mi_row_kernel(mi_kernel_for(MiKernelChoice::Automatic,
                                                                                   cpu_features())));
}

}  // namespace
