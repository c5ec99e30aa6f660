// The power-of-two delay lines, of a fixed length and of one chosen when prepared: counts of any sign and width
// wrap into the line, and each interpolation reads what its formula says at the seam as anywhere else.
#include "dsp/dsp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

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

TEST(PowerOfTwoLine, ALengthChosenWhenPreparedRoundsUpAndReadsAlike)
{
    PowerOfTwoRing ring;
    EXPECT_EQ(ring.size(), 0);
    for (const auto& [asked, held] : {std::pair{0, 1}, {1, 1}, {5, 8}, {8, 8}, {4097, 8192}})
    {
        ring.resize(asked);
        EXPECT_EQ(ring.size(), held) << asked;
    }

    ring.resize(4);
    PowerOfTwoLine<4> line;
    const float s[4] = {1.0f, -2.0f, 0.5f, 3.0f};
    for (int i = 0; i < 4; ++i)
        ring[i + 400] = line[i] = s[i];
    EXPECT_EQ(ring.samples()[1], -2.0f);
    EXPECT_EQ(ring[std::int64_t{-1}], 3.0f);
    for (int i = -5; i < 5; ++i)
    {
        EXPECT_EQ(ring.read<Interpolation::linear>(i, 0.3f), line.read<Interpolation::linear>(i, 0.3f)) << i;
        EXPECT_EQ(ring.read<Interpolation::cubic>(i, 0.7f), line.read<Interpolation::cubic>(i, 0.7f)) << i;
    }
    ring.clear();
    EXPECT_EQ(ring[2], 0.0f);
    EXPECT_EQ(ring.size(), 4) << "clearing keeps the length";
}

} // namespace
} // namespace tolvane::dsp
