// The chain's transitions on rendered buffers: the settings crossfade, the preset jump's room swap, the bypass
// fade with its ringing tail, a release in the middle of a fade, an immediate first bypass, and long blocks.
#include "tests/plugins/tinsmor/EngineSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvane::test::tinsmor_engine;
using tinsmor::TinsmorPedal;

constexpr double kRate = 48000.0;
constexpr int kFade = 1200; // 25 ms

/** The pedal with the record its owner hands it before each block. */
struct Rig : TinsmorPedal
{
    Params record;
};

/** A pedal prepared at 48 kHz for blocks of 64, handed a record that `setup` filled first. */
template <typename Setup>
std::unique_ptr<Rig> preparedPedal(Setup&& setup)
{
    auto pedal = std::make_unique<Rig>();
    setup(pedal->record);
    pedal->setParams(pedal->record);
    pedal->prepare(kRate, 64);
    return pedal;
}

/** Blocks as the processor runs them: the record (a jump in it is handed over once), then the block. */
void runBlocks(Rig& pedal,
               std::vector<float>& left,
               std::vector<float>& right,
               std::size_t from,
               std::size_t to,
               bool bypass = false,
               int block = 64)
{
    for (std::size_t start = from; start < to; start += std::size_t(block))
    {
        pedal.record.bypass = bypass;
        pedal.setParams(pedal.record);
        pedal.record.jump = false;
        const int n = int(std::min<std::size_t>(std::size_t(block), to - start));
        pedal.process(left.data() + start, right.data() + start, left.data() + start, right.data() + start, n);
    }
}

TEST(TinsmorPedal, AModeChangeCrossfadesOverTwentyFiveMsWithoutAClick)
{
    auto pedal = preparedPedal([](TinsmorPedal::Params& p) { p.character = 0; });
    std::vector<float> left = sine(220.0, kRate, 1.0), right = left;
    const std::vector<float> dry = left;
    runBlocks(*pedal, left, right, 0, 24000);
    const float steadyStep = largestStep(left, 12000, 24000);

    // Rate and blend move the chorus without a crossfade.
    pedal->record.rate = 0.8f;
    pedal->record.blend = 0.3f;
    runBlocks(*pedal, left, right, 24000, 24064);
    EXPECT_FALSE(pedal->chorusXfading);

    pedal->record.mode = 2; // Deep -> Vibe
    int fadingSamples = 0;
    std::size_t done = 24064;
    for (; done < 40000; done += 64)
    {
        runBlocks(*pedal, left, right, done, done + 64);
        fadingSamples += pedal->chorusXfading ? 64 : 0;
        if (!pedal->chorusXfading && pedal->chorusXfadePos >= kFade)
        {
            done += 64;
            break;
        }
    }
    EXPECT_EQ(pedal->chorusXfadePos, kFade);
    EXPECT_EQ(fadingSamples, kFade / 64 * 64); // the blocks that ended inside the 1200 samples
    // No step in the output larger than the steady chorus makes (a 220 Hz sine at 0.5 steps by 0.0144 at most).
    runBlocks(*pedal, left, right, done, done + 4800);
    EXPECT_LE(largestStep(left, 24000, done + 4800), std::max(steadyStep * 1.3f, 0.03f));
}

TEST(TinsmorPedal, APresetJumpSwapsRoomsAtTheSameSampleAndTheOldRoomRingsOn)
{
    auto pedal = preparedPedal([](TinsmorPedal::Params& p) { p.space = 0.6f; });
    std::vector<float> left = sine(330.0, kRate, 2.0, 0.3f);
    for (std::size_t i = 24000; i < left.size(); ++i)
        left[i] = 0.0f; // silence after half a second: what sounds then is the rooms
    std::vector<float> right = left;
    runBlocks(*pedal, left, right, 0, 24000);
    EXPECT_EQ(pedal->activeRoom, 0);

    // The processor's jump: a new preset with a different mode and room.
    pedal->record.mode = 3;
    pedal->record.space = 0.2f;
    pedal->record.jump = true;
    runBlocks(*pedal, left, right, 24000, 24064);
    EXPECT_EQ(pedal->activeRoom, 1);
    EXPECT_TRUE(pedal->roomXfading);
    EXPECT_TRUE(pedal->chorusXfading);
    // Both fades started at the block's first sample.
    EXPECT_EQ(pedal->chorusXfadePos, 64);
    EXPECT_EQ(pedal->roomFadeInPos, 64);
    EXPECT_EQ(pedal->roomFadeOutPos, 64);
    EXPECT_FLOAT_EQ(pedal->roomSpace, 0.2f);

    // 200 ms later the old room (space 0.6, 4.6 s) still rings into the output.
    runBlocks(*pedal, left, right, 24064, 33600);
    EXPECT_TRUE(pedal->roomXfading);
    double tail = 0.0;
    for (std::size_t i = 33000; i < 33600; ++i)
        tail += left[i] * left[i];
    EXPECT_GT(tail, 1e-4);

    // A second jump while it rings fades the old tail out over 25 ms before the next swap.
    pedal->record.mode = 0;
    pedal->record.jump = true;
    runBlocks(*pedal, left, right, 33600, 33600 + 64);
    EXPECT_EQ(pedal->activeRoom, 1);
    EXPECT_GE(pedal->oldTailFadePos, 0);
    runBlocks(*pedal, left, right, 33664, 33664 + 1344);
    EXPECT_EQ(pedal->activeRoom, 0);
}

TEST(TinsmorPedal, BypassOnSilenceEndsOnABoundaryAfterHalfASecondOfQuiet)
{
    auto pedal = preparedPedal([](TinsmorPedal::Params&) {});
    std::vector<float> left(48000, 0.0f), right = left;
    runBlocks(*pedal, left, right, 0, 6400);
    std::size_t end = 0;
    for (std::size_t start = 6400; start < 48000 && end == 0; start += 64)
    {
        runBlocks(*pedal, left, right, start, start + 64, true);
        if (!pedal->fadingOut)
            end = std::size_t(pedal->bypassClock);
    }
    EXPECT_TRUE(pedal->bypassed);
    EXPECT_EQ(end % 256, 0u);
    EXPECT_GE(end, 24000u);
    EXPECT_LE(end, 24000u + kFade + 256u);
}

TEST(TinsmorPedal, BypassFadesTheInputAndLetsTheRoomRingOut)
{
    auto pedal = preparedPedal(
        [](TinsmorPedal::Params& p)
        {
            p.space = 1.0f;
            p.mix = 0.5f;
        });
    std::vector<float> left = sine(440.0, kRate, 3.0, 0.3f), right = left;
    const std::vector<float> dry = left;
    runBlocks(*pedal, left, right, 0, 48000);
    runBlocks(*pedal, left, right, 48000, 48000 + 96000, true);
    EXPECT_TRUE(pedal->fadingOut); // a 12 s room keeps the fade-out going

    // After the input fade the output is the dry signal plus the room's tail, which has not died away.
    double tail = 0.0;
    for (std::size_t i = 48000 + 48000; i < 48000 + 96000; ++i)
        tail += (left[i] - dry[i]) * (left[i] - dry[i]);
    EXPECT_GT(tail / 48000.0, 1e-5);
    EXPECT_NEAR(pedal->inputLevel, 0.0f, 1e-6f);
    EXPECT_LT(pedal->wetLevel, 1e-6f);
}

TEST(TinsmorPedal, ReleasingMidFadeResumesFromTheLevelsReached)
{
    auto pedal = preparedPedal([](TinsmorPedal::Params& p) { p.space = 0.3f; });
    std::vector<float> left = sine(220.0, kRate, 1.0, 0.4f), right = left;
    runBlocks(*pedal, left, right, 0, 24000);
    const float steadyStep = largestStep(left, 12000, 24000);
    runBlocks(*pedal, left, right, 24000, 24000 + 448, true); // about 9 ms
    EXPECT_TRUE(pedal->fadingOut);
    const float reached = pedal->inputLevel;
    EXPECT_GT(reached, 0.2f);
    EXPECT_LT(reached, 0.95f);
    runBlocks(*pedal, left, right, 24448, 24448 + 64);
    EXPECT_FLOAT_EQ(pedal->fadeFromInput, reached);
    EXPECT_TRUE(pedal->fadingIn);
    runBlocks(*pedal, left, right, 24512, 30000);
    EXPECT_FALSE(pedal->fadingIn);
    EXPECT_FLOAT_EQ(pedal->wetLevel, 1.0f);
    EXPECT_LE(largestStep(left, 24000, 30000), std::max(steadyStep * 1.3f, 0.03f));
}

TEST(TinsmorPedal, ABypassBeforeAnyBlockIsImmediate)
{
    auto pedal = preparedPedal([](TinsmorPedal::Params& p) { p.space = 0.5f; });
    std::vector<float> left = sine(220.0, kRate, 0.1), right = left;
    const std::vector<float> dry = left;
    runBlocks(*pedal, left, right, 0, left.size(), true);
    EXPECT_TRUE(pedal->bypassed);
    EXPECT_FALSE(pedal->fadingOut);
    EXPECT_EQ(left, dry);
}

TEST(TinsmorPedal, AResetPlaysAsAFreshlyPreparedPedal)
{
    // Two voice groups, Tape with its drift, and a room: every modulator and line has moved after a second.
    const auto setup = [](TinsmorPedal::Params& p)
    {
        p.space = 0.6f;
        p.mode = 8;
        p.character = 2;
        p.warp = 0.9f;
    };
    auto played = preparedPedal(setup);
    auto fresh = preparedPedal(setup);
    std::vector<float> left = sine(220.0, kRate, 1.0, 0.4f), right = left;
    runBlocks(*played, left, right, 0, left.size());
    played->reset();
    EXPECT_TRUE(played->fresh);

    std::vector<float> a = sine(330.0, kRate, 0.5, 0.4f), b = a, c = a, d = a;
    runBlocks(*played, a, b, 0, a.size());
    runBlocks(*fresh, c, d, 0, c.size());
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

TEST(TinsmorPedal, ALongBlockIsRenderedInScratchSizedPieces)
{
    const auto setup = [](TinsmorPedal::Params& p)
    {
        p.space = 0.4f;
        p.mode = 8;
    };
    auto whole = preparedPedal(setup);
    auto halves = preparedPedal(setup);
    EXPECT_EQ(whole->scratchSize, 2048);
    std::vector<float> a = sine(200.0, kRate, 4096.0 / kRate), b = a, c = a, d = a;
    runBlocks(*whole, a, b, 0, 4096, false, 4096);
    runBlocks(*halves, c, d, 0, 4096, false, 2048);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

} // namespace
