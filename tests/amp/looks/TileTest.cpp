#include "amp/looks/AmpControlsTile.h"
#include "tests/amp/looks/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace vantrel_ui;

TEST(AmpControlsTile, FitsItsHeightToTheRowsOnTheWideCanvas)
{
    AmpControlsTile tile;
    EXPECT_EQ(tile.getName(), "ampcontrols");
    tile.target = {20, 30, 240, 400};
    vantrel_ui::test::fillRows(tile, 3, 216.0f);
    ASSERT_EQ(tile.wrapped(216.0f).size(), 3u);

    tile.fit();
    EXPECT_EQ(tile.getBounds(), juce::Rectangle<int>(20, 30, 240, 157)); // ceil(18 x 3 + 102.58)

    // No rows: sized as one row.
    tile.rows.clear();
    tile.fit();
    EXPECT_EQ(tile.getHeight(), 121);

    // A target shorter than the rows need wins.
    tile.target = {0, 0, 240, 90};
    tile.fit();
    EXPECT_EQ(tile.getBounds(), juce::Rectangle<int>(0, 0, 240, 90));
}

TEST(AmpControlsTile, CompactKeepsTheTargetAndNoTargetLeavesTheBounds)
{
    AmpControlsTile tile;
    tile.compact = true;
    tile.target = {0, 0, 240, 400};
    vantrel_ui::test::fillRows(tile, 3, 222.0f);
    tile.fit();
    EXPECT_EQ(tile.getBounds(), juce::Rectangle<int>(0, 0, 240, 400));

    tile.compact = false;
    const juce::Rectangle<int> before(5, 6, 70, 80);
    tile.setBounds(before);
    for (const auto& target :
         {juce::Rectangle<int>(0, 0, 0, 400), juce::Rectangle<int>(0, 0, 240, 0), juce::Rectangle<int>()})
    {
        tile.target = target;
        tile.fit();
        EXPECT_EQ(tile.getBounds(), before);
    }
}

TEST(AmpControlsTile, WrapsInOrderAndGivesAWideItemItsOwnRow)
{
    AmpControlsTile tile;
    tile.rows = {{"GAIN", "6.5"}, {"AN EXTREMELY LONG CONTROL NAME", "10.0"}, {"MID", "5.0"}, {"BASS", "4.0"}};
    const auto rows = tile.wrapped(120.0f);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), 1u);
    EXPECT_EQ(rows[1].size(), 1u);
    EXPECT_EQ(rows[1][0].first, "AN EXTREMELY LONG CONTROL NAME");
    ASSERT_EQ(rows[2].size(), 2u);
    EXPECT_EQ(rows[2][0].first, "MID");
    EXPECT_EQ(rows[2][1].first, "BASS");

    // Everything on one row when there is room; nothing for no items.
    EXPECT_EQ(tile.wrapped(10000.0f).size(), 1u);
    tile.rows.clear();
    EXPECT_TRUE(tile.wrapped(100.0f).empty());
}

TEST(AmpControlsTile, ToneLine)
{
    EXPECT_EQ(AmpControlsTile::toneLine({0.04f, -2.45f, 12.0f}), "EQ  0.0  -2.5  12.0  dB");
    EXPECT_EQ(AmpControlsTile::toneLine({-0.04f, 0.05f, -12.0f}), "EQ  0.0  0.1  -12.0  dB");
    EXPECT_EQ(AmpControlsTile::toneLine({}), "EQ  0.0  0.0  0.0  dB");
}

} // namespace
