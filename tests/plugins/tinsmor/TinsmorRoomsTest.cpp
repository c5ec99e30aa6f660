// The rooms voice frame by frame: space 0 leaves the input alone, the room's fade-in over the first 8 % of the
// control, the mix law and the loudness trim of large rooms, and a broken sample on one channel.
#include "plugins/tinsmor/TinsmorRooms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using tinsmor::tinsmod::ModFx;

std::unique_ptr<ModFx> preparedRoom(double rate = 48000.0)
{
    auto room = std::make_unique<ModFx>();
    room->prepare(rate);
    return room;
}

/** A noise burst (400 ms) then silence. */
std::vector<float> burst(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> out(n, 0.0f);
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 19200); ++i)
        out[i] = uniform(random);
    return out;
}

struct Frame
{
    float left, right;
    float taps[4];
};

/** Feeds the burst (L, and R = the reversed sign of L) with fixed controls; returns every frame. */
std::vector<Frame> run(ModFx& room, float space, float mix, float size, std::size_t n = 48000)
{
    const std::vector<float> in = burst(n, 5);
    std::vector<Frame> frames(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        Frame& f = frames[i];
        f.left = in[i];
        f.right = -0.5f * in[i];
        room.tick(f.left, f.right, space, mix, 1.0f, false, f.taps, size);
    }
    return frames;
}

TEST(TinsmorRooms, SpaceZeroGivesTheInputExactlyAndMovesNothing)
{
    auto room = preparedRoom();
    run(*room, 0.5f, 0.5f, -1.0f, 4800); // some state to keep
    const auto envBefore = room->envFast;
    const auto phaseBefore = room->tank.phase;
    const std::vector<float> in = burst(4800, 9);
    for (float x : in)
    {
        float left = x, right = 0.25f * x;
        float taps[4] = {9, 9, 9, 9};
        room->tick(left, right, 0.0f, 0.7f, 1.0f, true, taps, -1.0f);
        ASSERT_EQ(left, x);
        ASSERT_EQ(right, 0.25f * x);
        ASSERT_EQ(taps[0], x);
        ASSERT_EQ(taps[1], 0.25f * x);
        ASSERT_EQ(taps[2], 0.0f);
        ASSERT_EQ(taps[3], 0.0f);
    }
    EXPECT_EQ(room->envFast, envBefore);
    EXPECT_EQ(room->tank.phase, phaseBefore);
}

TEST(TinsmorRooms, TheRoomFadesInOverTheFirstEightPercentWithTheDryAtFullLevel)
{
    // The same size for all three, so the tanks ring alike and only the room amount differs.
    auto reference = preparedRoom();
    const auto full = run(*reference, 0.08f, 0.5f, 0.5f);
    const std::vector<std::pair<float, float>> cases{{0.02f, 0.25f}, {0.04f, 0.5f}, {0.16f, 1.0f}};
    for (const auto& [space, share] : cases)
    {
        auto room = preparedRoom();
        const auto frames = run(*room, space, 0.5f, 0.5f);
        const std::vector<float> in = burst(frames.size(), 5);
        double ratio = 0.0;
        int counted = 0;
        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            ASSERT_EQ(frames[i].taps[0], in[i]) << space; // dry untouched at mix 0.5
            if (std::fabs(full[i].taps[2]) > 1e-3f)
            {
                ratio += frames[i].taps[2] / full[i].taps[2];
                ++counted;
            }
        }
        ASSERT_GT(counted, 1000);
        EXPECT_NEAR(ratio / counted, share, 1e-4) << space;
    }
}

TEST(TinsmorRooms, MixLawAndTheTrimOfLargeRooms)
{
    // Against mix 0.5 at the same size: the wet gain is 0.45 k there; full mix multiplies it by 1 + r, with
    // r = 0.97 up to space 0.6 and 1.97 trim - 1 above (trim 0.7473 at space 1).
    struct Case
    {
        float space, mix, wetShare, dryGain;
    };
    const std::vector<Case> cases{
        {0.3f, 1.0f, 1.97f, 0.0f},
        {0.6f, 1.0f, 1.97f, 0.0f},
        {1.0f, 1.0f, 1.97f * 0.7473087f, 0.0f},
        {0.3f, 0.75f, 1.0f + 0.97f * 0.5f, float(std::cos(0.5 * M_PI / 2.0))},
    };
    for (const Case& c : cases)
    {
        auto half = preparedRoom();
        auto room = preparedRoom();
        const auto base = run(*half, c.space, 0.5f, 0.5f, 24000);
        const auto frames = run(*room, c.space, c.mix, 0.5f, 24000);
        for (std::size_t i = 0; i < frames.size(); i += 7)
        {
            ASSERT_NEAR(frames[i].taps[2], base[i].taps[2] * c.wetShare, 1e-5f) << c.space << " " << c.mix;
            ASSERT_NEAR(frames[i].taps[0], base[i].taps[0] * c.dryGain, 1e-6f) << c.space << " " << c.mix;
        }
    }
}

TEST(TinsmorRooms, ABrokenSampleOnOneChannelLeavesTheOtherProcessed)
{
    auto broken = preparedRoom();
    auto clean = preparedRoom();
    const std::vector<float> in = burst(9600, 3);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        float bl = i % 5 == 0 ? std::nanf("") : (i % 5 == 1 ? INFINITY : 0.0f), br = in[i];
        float cl = 0.0f, cr = in[i];
        broken->tick(bl, br, 0.7f, 0.6f, 1.0f, false, nullptr, -1.0f);
        clean->tick(cl, cr, 0.7f, 0.6f, 1.0f, false, nullptr, -1.0f);
        ASSERT_TRUE(std::isfinite(bl));
        ASSERT_EQ(bl, cl) << i;
        ASSERT_EQ(br, cr) << i;
    }
}

} // namespace
