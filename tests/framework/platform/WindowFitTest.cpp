#include "framework/platform/WindowFit.h"

#include <gtest/gtest.h>

namespace
{
// Faces of the programs' sizes on a 1366 x 768 screen, in windows that add a 26-pixel title bar and a 30-pixel
// notice: the tall pedals and the board are scaled to fit, the rest stay as they are.
TEST(WindowFit, ScaleIsOneWhereTheWindowFitsAndJustSmallEnoughWhereItDoesNot)
{
    const juce::Rectangle<int> laptop(0, 0, 1366, 768);
    const juce::Point<int> frame{2, 56};
    struct Case
    {
        juce::Point<int> face;
        bool scaled;
    };
    for (const auto& c : {Case{{1094, 624}, false}, Case{{380, 712}, false}, Case{{380, 713}, true},
                          Case{{380, 792}, true}, Case{{1286, 778}, true}, Case{{1500, 400}, true}})
    {
        SCOPED_TRACE(c.face.toString());
        const float scale = tolvane::faceScaleToFit(c.face, frame, laptop);
        if (!c.scaled)
        {
            EXPECT_EQ(scale, 1.0f);
            continue;
        }
        EXPECT_LT(scale, 1.0f);
        const auto fits = [&](float s)
        {
            return std::ceil(c.face.x * s) + frame.x <= laptop.getWidth() &&
                   std::ceil(c.face.y * s) + frame.y <= laptop.getHeight();
        };
        EXPECT_TRUE(fits(scale));
        EXPECT_FALSE(fits(scale + 0.005f)) << "no smaller than it must be";
    }
}

TEST(WindowFit, WindowsArePlacedInsideTheAreaWithTheirTopOnScreen)
{
    const juce::Rectangle<int> area(0, 30, 1366, 738); // a panel along the top
    using P = juce::Point<int>;
    EXPECT_EQ(tolvane::placeInside({400, 700}, area, {900, 100}, false), P(900, 68)) << "moved the least";
    EXPECT_EQ(tolvane::placeInside({400, 700}, area, {1200, -40}, false), P(966, 30));
    EXPECT_EQ(tolvane::placeInside({400, 700}, area, {5, 5}, true), P(483, 49));
    EXPECT_EQ(tolvane::placeInside({1400, 800}, area, {-20, -20}, true), P(0, 30)) << "larger: its top-left inside";
}
} // namespace
