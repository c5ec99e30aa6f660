// Checks of the test harness itself: the allocation counter, the isolated home and the assertion logger.
#include "tests/support/AllocationGuard.h"
#include "tests/support/TestData.h"

#include <JuceModules.h>

#include <cstdlib>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST (Harness, AllocationGuardCountsOnlyThisThreadsAllocations)
{
    tolvane::test::AllocationGuard outer;
    std::thread other ([] { std::vector<int> v (100); });
    other.join();
    const auto afterThread = outer.allocations();
    {
        tolvane::test::AllocationGuard inner;
        std::vector<double> v (10);
        EXPECT_EQ (inner.allocations(), 1u);
    }
    EXPECT_EQ (outer.allocations(), afterThread + 1);
}

TEST (Harness, TestsRunInATemporaryHome)
{
    const juce::String home = std::getenv ("HOME");
    EXPECT_TRUE (home.contains ("tolvane-test-")) << home;
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                     .getFullPathName()
                     .startsWith (home));
}

TEST (Harness, JuceAssertionsBecomeTestFailures)
{
    EXPECT_NONFATAL_FAILURE (jassertfalse, "JUCE Assertion failure");
}
