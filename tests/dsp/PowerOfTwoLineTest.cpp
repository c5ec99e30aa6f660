// The power-of-two delay line: counts of any sign and width wrap into the line, and each interpolation reads
// what its formula says at the seam as anywhere else.
#include "dsp/dsp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tolvane::dsp
{
namespace
{

TEST(PowerOfTwoLine, CountsOfAnySignAndWidthWrapIntoTheLine)
{
    PowerOfTwoLine<8> line;
    for (int i = 0; i < 8; ++i)
        line[i] = static_cast<float>(i);
    EXPECT_EQ(line[-1], 7.0f);
    EXPECT_EQ(line[-8], 0.0f);
    EXPECT_EQ(line[std::int64_t{-3}], 5.0f);
    EXPECT_EQ(line[std::numeric_limits<std::int32_t>::max()], 7.0f);
    EXPECT_EQ(line[(std::uint64_t{1} << 40) + 2], 2.0f) << "a count days into a run";
    EXPECT_EQ(line[std::uint32_t{0xFFFFFFFFu}], 7.0f);
    line[13] = 50.0f;
    EXPECT_EQ(line.samples()[5], 50.0f);

    PowerOfTwoLine<8> copy = line;
    EXPECT_EQ(copy, line);
    copy.clear();
    EXPECT_NE(copy, line);
    EXPECT_EQ(copy[5], 0.0f);
}

TEST(PowerOfTwoLine, ReadsBetweenSamplesAcrossTheSeam)
{
    PowerOfTwoLine<4> line;
    const float s[4] = {1.0f, -2.0f, 0.5f, 3.0f};
    for (int i = 0; i < 4; ++i)
        line[i] = s[i];

    EXPECT_EQ(line.read<Interpolation::none>(-1, 0.9f), 3.0f);
    // From the newest sample to the oldest: the seam is read like any other pair.
    EXPECT_EQ(line.read<Interpolation::linear>(3, 0.25f), 3.0f + (1.0f - 3.0f) * 0.25f);
    EXPECT_EQ(line.read<Interpolation::linear>(std::int64_t{-5}, 0.5f), 3.0f + (1.0f - 3.0f) * 0.5f);
    EXPECT_EQ(line.read<Interpolation::cubic>(0, 0.0f), 1.0f) << "the cubic passes through its samples";
    EXPECT_EQ(line.read<Interpolation::cubic>(0, 1.0f), -2.0f);
    EXPECT_EQ(line.read<Interpolation::cubic>(3, 0.3f), hermite4(0.5f, 3.0f, 1.0f, -2.0f, 0.3f));
}

} // namespace
} // namespace tolvane::dsp
