// The allocation guard sees what JUCE's containers take from the C library, not only what goes through new.
#include "tests/support/AllocationGuard.h"

#include <JuceModules.h>

#include <gtest/gtest.h>

namespace
{
using tolvane::test::AllocationGuard;

TEST(AllocationGuardWithJuce, CountsHeapBlocksAndAudioBuffers)
{
    if (!AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer's runtime owns the C allocation functions in this build";

    {
        AllocationGuard guard;
        juce::HeapBlock<float> block(256, true);
        EXPECT_EQ(guard.allocations(), 1u) << "calloc";
        block.realloc(4096);
        EXPECT_EQ(guard.allocations(), 2u) << "realloc";
    }

    juce::AudioBuffer<float> buffer(2, 64);
    {
        AllocationGuard guard;
        buffer.setSize(2, 512);
        EXPECT_GE(guard.allocations(), 1u) << "a larger buffer takes memory";
    }
    {
        AllocationGuard guard;
        buffer.setSize(2, 256, false, false, true);
        buffer.clear();
        EXPECT_EQ(guard.allocations(), 0u) << "a smaller size within the space it has does not";
    }
}
} // namespace
