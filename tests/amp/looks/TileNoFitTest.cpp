#include "amp/looks/AmpControlsTile.h"
#include "tests/amp/looks/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(AmpControlsTile, KeepsTheTargetHeightForTheFitCheck)
{
    // Set before the first fit of this process, which reads it once.
    ::setenv("TOLVANE_VANTREL_QC_TILE_NO_FIT", "1", 1);

    vantrel_ui::AmpControlsTile tile;
    tile.target = {0, 0, 240, 400};
    vantrel_ui::test::fillRows(tile, 3, 216.0f);
    tile.fit();
    EXPECT_EQ(tile.getBounds(), juce::Rectangle<int>(0, 0, 240, 400));

    // Read once: unsetting it later changes nothing.
    ::unsetenv("TOLVANE_VANTREL_QC_TILE_NO_FIT");
    tile.target = {0, 0, 240, 390};
    tile.fit();
    EXPECT_EQ(tile.getHeight(), 390);
}
} // namespace
