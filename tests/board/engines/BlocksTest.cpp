// The lookups in the board's measured trim tables.
#include "board/engines/Blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorrel_engines
{
namespace
{

TEST(Blocks, OneDimensionalLookupInterpolatesAndHoldsTheEnds)
{
    const std::array<float, 11> t = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20};
    EXPECT_FLOAT_EQ(lookupTrimDb(t, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(lookupTrimDb(t, 0.35f), 3.5f);
    EXPECT_FLOAT_EQ(lookupTrimDb(t, 0.95f), 14.5f);
    EXPECT_FLOAT_EQ(lookupTrimDb(t, 1.0f), 20.0f);
    EXPECT_FLOAT_EQ(lookupTrimDb(t, 3.0f), 20.0f);
    EXPECT_FLOAT_EQ(lookupTrimDb(t, -1.0f), 0.0f);
}

TEST(Blocks, ThreeDimensionalLookupHitsGridPointsAndTheTopOfEachAxis)
{
    // value = 100 a + 10 b + c on a 3 x 4 x 5 grid: trilinear interpolation reproduces it exactly.
    std::vector<float> table;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 4; ++b)
            for (int c = 0; c < 5; ++c)
                table.push_back((float)(100 * a + 10 * b + c));
    const auto at = [&](float a, float b, float c) { return lookupTableDb(table.data(), 3, 4, 5, a, b, c); };
    EXPECT_FLOAT_EQ(at(0, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(at(1, 1, 1), 234.0f);
    EXPECT_FLOAT_EQ(at(0.5f, 1.0f / 3.0f, 0.25f), 111.0f);
    EXPECT_FLOAT_EQ(at(0.25f, 0.5f, 0.625f), 50.0f + 15.0f + 2.5f);
    EXPECT_FLOAT_EQ(at(-1.0f, -1.0f, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(at(2.0f, 2.0f, 2.0f), 234.0f);
}

} // namespace
} // namespace quorrel_engines
