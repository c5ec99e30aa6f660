// The vector width a network runs on: timed per network where the CPU offers both, unless a switch fixes it.
#include "neural/nam/WideSimd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using namespace neural::nam::wide;

TEST (Width, TimingsPickTheFasterFormAndTheSwitchesOverrideThem)
{
    const auto slow = [] { std::this_thread::sleep_for (std::chrono::milliseconds (2)); };
    const auto quick = [] {};

    chooseWidth (Width::fastest);
    const bool cpu = avx512Available();
    int wideRuns = 0, baseRuns = 0;
    EXPECT_EQ (pickWide (
                   [&]
                   {
                       ++wideRuns;
                       quick();
                   },
                   [&]
                   {
                       ++baseRuns;
                       slow();
                   }),
               cpu);
    if (cpu)
    {
        EXPECT_GE (wideRuns, 3);
        EXPECT_EQ (wideRuns, baseRuns);
    }
    EXPECT_FALSE (pickWide (slow, quick));

    // One timing per kind of kernel: a model loaded again runs the same kernels.
    EXPECT_EQ (pickWideOnce ("width test kind", quick, slow), cpu);
    EXPECT_EQ (pickWideOnce ("width test kind", slow, quick), cpu);
    EXPECT_FALSE (pickWideOnce ("width test other kind", slow, quick));

    // Fixed widths: no timing at all.
    chooseWidth (Width::wide);
    EXPECT_EQ (avx512Available(), cpu);
    wideRuns = 0;
    EXPECT_EQ (pickWide ([&] { ++wideRuns; }, quick), cpu);
    EXPECT_EQ (wideRuns, 0);

    chooseWidth (Width::base);
    EXPECT_FALSE (avx512Available());
    EXPECT_FALSE (pickWide (quick, slow));

    allowAvx512 (true);
    EXPECT_EQ (chosenWidth(), Width::wide);
    allowAvx512 (false);
    EXPECT_EQ (chosenWidth(), Width::base);
    chooseWidth (Width::fastest);
}
} // namespace
