// The random family: the generators' published sequences, the draws' ranges and how evenly they fill them.
#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <algorithm>
#include <functional>

namespace tolvane::dsp
{
namespace
{

TEST(Random, GeneratorsFollowTheirKnownSequences)
{
    // The first steps of each generator as published with its constants; a changed shift or multiplier breaks them.
    const std::array<std::uint32_t, 4> lcgFromZero{1013904223u, 1196435762u, 3519870697u, 2868466484u};
    std::uint32_t x = 0;
    for (std::uint32_t expected : lcgFromZero)
        EXPECT_EQ(x = lcg32(x), expected);

    const std::array<std::uint32_t, 3> xorshiftFromOne{270369u, 67634689u, 2647435461u};
    x = 1;
    for (std::uint32_t expected : xorshiftFromOne)
        EXPECT_EQ(x = xorshift32(x), expected);
    EXPECT_EQ(xorshift32(0), 0u);
}

TEST(Random, DrawsStayInsideTheUnitRangeAndFillItEvenly)
{
    EXPECT_EQ(top24(0u), 0.0f);
    EXPECT_EQ(top24(0xffffffffu), 1.0f - 0x1p-24f);
    EXPECT_EQ(top24(0x80000000u), 0.5f);
    static_assert(uniformHash(0x12345678u) == uniformHash(0x12345678u), "the hash is a constant expression");

    std::uint32_t lcgState = 7u;
    Xorshift32 xorshift{0x9e3779b9u};
    const struct
    {
        const char* name;
        std::function<float(std::uint32_t)> draw;
    } draws[] = {{"lcg", [&](std::uint32_t) { return top24(lcgState = lcg32(lcgState)); }},
                 {"xorshift", [&](std::uint32_t) { return xorshift.next(); }},
                 {"hash", [](std::uint32_t n) { return uniformHash(n * kHashStep + 0x51ED2701u); }}};
    constexpr int kDraws = 64000, kBins = 16;
    for (const auto& d : draws)
    {
        std::array<int, kBins> bins{};
        for (std::uint32_t n = 0; n < kDraws; ++n)
        {
            const float u = d.draw(n);
            ASSERT_TRUE(u >= 0.0f && u <= 1.0f) << d.name << " " << u;
            ++bins[static_cast<std::size_t>(std::min(kBins - 1, static_cast<int>(u * kBins)))];
        }
        for (int count : bins) // 4000 expected per bin; 5 standard deviations is about 300
            EXPECT_NEAR(count, kDraws / kBins, 300) << d.name;
    }
}

} // namespace
} // namespace tolvane::dsp
