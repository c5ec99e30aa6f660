#include "amp/engine/dual_rig/DualRig.h"
#include "tests/amp/engine/DualRigTestRig.h"
#include "tests/amp/engine/TestModels.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace vantrel::test
{
namespace
{

/** A model that records the length of every block it is given. */
class BlockRecorder : public CountedModel
{
public:
    BlockRecorder() : CountedModel("NAM", nullptr) { sizes.reserve(64); }

    void reset(double sampleRate, int) override { record.sampleRate = sampleRate; }

    void process(const float* in, float* out, int numSamples) noexcept override
    {
        if (sizes.size() < sizes.capacity())
            sizes.push_back(numSamples);
        std::copy(in, in + numSamples, out);
    }

    std::vector<int> sizes;
};

std::vector<float> scaled(std::vector<float> x, float gain)
{
    for (float& v : x)
        v *= gain;
    return x;
}

TEST(DualRig, OneAmpPlaysRigAAloneAndBlendsTheDrySignal)
{
    const struct
    {
        float ampGain, mix, output;
    } cases[] = {{1.0f, 1.0f, 0.5f}, {2.0f, 0.5f, 0.75f}, {0.5f, 0.0f, 0.25f}};
    for (const auto& c : cases)
    {
        Rig r;
        r.rig.params.mix = c.mix;
        r.rig.params.output = c.output;
        r.rig.prepare({kRate, 512}); // the smoothed values start at their targets
        r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(c.ampGain));
        GainModel* b = r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<GainModel>(3.0f));

        const std::vector<float> left = sine(9600, 440.0, 0.2f);
        const std::vector<float> right = noise(9600, 0.1f);
        const Stereo out = r.play(left, right, 256, [](std::size_t) {});
        const float g = std::pow(10.0f, (24.0f * c.output - 12.0f) / 20.0f);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            const float x = 0.5f * (left[i] + right[i]);
            const float expected = (c.ampGain * x * c.mix + x * (1.0f - c.mix)) * g;
            ASSERT_NEAR(out.left[i], expected, 1e-6f) << "sample " << i;
            ASSERT_EQ(out.right[i], out.left[i]) << "sample " << i;
        }
        EXPECT_EQ(b->calls, 0) << "rig B does not run";
    }
}

TEST(DualRig, RigBStaysWarmOnlyWhenItHasItsOwnAmpOnAStereoOutput)
{
    for (const auto& [own, mono, runs] : {std::tuple{true, false, true}, {false, false, false}, {true, true, false}})
    {
        Rig r(512, mono);
        r.rig.rigBOwnAmp = own;
        r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
        GainModel* b = r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<GainModel>(3.0f));
        const std::vector<float> x = sine(4800, 440.0, 0.2f);
        const Stereo out = r.play(x);
        EXPECT_EQ(b->calls > 0, runs) << "own " << own << " mono " << mono;
        EXPECT_LT(largestDifference(out.left, x, 0, x.size()), 1e-6) << "own " << own << " mono " << mono;
    }
}

TEST(DualRig, MonoOutputPlaysRigAAloneInEveryMode)
{
    for (const auto& [amps, players] : {std::pair{true, false}, {false, true}})
    {
        Rig r(512, true);
        r.rig.params.twoAmps = amps;
        r.rig.params.twoPlayers = players;
        r.rig.params.split = true;
        r.rig.rigBOwnAmp = true;
        r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
        GainModel* b = r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<GainModel>(3.0f));
        const std::vector<float> x = sine(4800, 440.0, 0.2f);
        const Stereo out = r.play(x);
        EXPECT_EQ(b->calls, 0);
        EXPECT_LT(largestDifference(out.left, x, 0, x.size()), 1e-6);
        EXPECT_LT(largestDifference(out.right, x, 0, x.size()), 1e-6);
    }
}

TEST(DualRig, TwoAmpsPanLawKeepsTheLoudnessOfCorrelatedRigs)
{
    // Spread 1: rig A fully left, rig B fully right, each at unity. Spread 0: both centred, and two identical
    // (fully correlated) rigs sum to the level of one.
    const struct
    {
        float spread, gainB;
        float left, right; // expected per unit of input, once rig B has faded in
    } cases[] = {{1.0f, 0.5f, 1.0f, 0.5f}, {0.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.75f, 0.75f}};
    for (const auto& c : cases)
    {
        Rig r;
        r.rig.params.twoAmps = true;
        r.rig.params.spread = c.spread; // rig B plays copies of rig A's models: its gain is the stored one
        r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
        r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<GainModel>(c.gainB));
        r.rig.storedAlignment.publish(RigAlign{}); // neutral: rho[0] = 1

        const std::vector<float> x = sine(24000, 220.0, 0.2f);
        const Stereo out = r.play(x);
        // Spread 0, rig B at half: a + b = 1.5x, P = 4 (rho 1, gB 1), norm = 1/sqrt 2, so each channel is
        // 1.5x / 2 = 0.75x.
        const double tolerance = 2e-5;
        for (std::size_t i = 12000; i < x.size(); ++i)
        {
            ASSERT_NEAR(out.left[i], c.left * x[i], tolerance) << "spread " << c.spread << " sample " << i;
            ASSERT_NEAR(out.right[i], c.right * x[i], tolerance) << "spread " << c.spread << " sample " << i;
        }
    }
}

TEST(DualRig, UncorrelatedRigsAreNotLoweredByThePanLaw)
{
    // With rho 0 (a published alignment saying the rigs do not correlate) two centred rigs at unity keep
    // the power of one: P = 2, norm = 1, each channel (a + b) / sqrt 2.
    Rig r;
    r.rig.params.twoAmps = true;
    r.rig.params.spread = 0.0f;
    r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
    r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<GainModel>(1.0f));
    RigAlign uncorrelated;
    uncorrelated.rho[0] = 0.0f;
    uncorrelated.valid = true;
    r.rig.storedAlignment.publish(uncorrelated);
    const std::vector<float> x = sine(24000, 220.0, 0.2f);
    const Stereo out = r.play(x);
    for (std::size_t i = 12000; i < x.size(); ++i)
        ASSERT_NEAR(out.left[i], std::sqrt(2.0f) * x[i], 2e-5f) << "sample " << i;
}

TEST(DualRig, SeparateTracksPutRigALeftAndRigBRightEachLimitedOnItsOwn)
{
    Rig r;
    r.rig.params.twoPlayers = true;
    r.rig.params.split = true;
    r.rig.params.mix = 0.5f;
    r.rig.params.tune = 0.0f;
    r.rig.params.feel = 0.0f;
    r.rig.params.attack = 0.0f;
    r.rig.prepare({kRate, 512});
    r.rig.snapSplit();
    r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(8.0f)); // loud: limited
    r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<GainModel>(0.5f));
    r.put(r.rig.twin, r.rig.twin.amp, std::make_unique<GainModel>(0.5f));
    r.rig.player.spreadMs = 0.0f;
    r.rig.player.detuneCents = 0.0f;
    r.rig.player.levelDb = 0.0f;

    const std::vector<float> x = sine(48000, 110.0, 0.5f);
    const Stereo out = r.play(x);
    // Left: rig A and the dry signal, limited to 0.98. Right: rig B alone (no dry), well below the ceiling:
    // the second player's signal (the input 8 ms late) through rig B at half, mixed at 0.5.
    double leftPeak = 0.0;
    for (std::size_t i = 24000; i < x.size(); ++i)
    {
        leftPeak = std::max(leftPeak, static_cast<double>(std::fabs(out.left[i])));
        ASSERT_NEAR(out.right[i], 0.5f * 0.5f * x[i - 384], 1e-5f) << "sample " << i;
    }
    EXPECT_NEAR(leftPeak, 0.98, 1e-3); // the ceiling, give or take one sample of release
}

TEST(DualRig, LimiterHoldsTheCeilingAndRecoversWithA104msTimeConstant)
{
    Rig r;
    r.rig.params.output = 1.0f; // +12 dB
    r.rig.prepare({kRate, 512});
    r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));

    std::vector<float> x(48000);
    for (std::size_t i = 0; i < 24000; ++i)
        x[i] = (i / 50) % 2 == 0 ? 1.0f : -1.0f; // full scale
    std::fill(x.begin() + 24000, x.end(), 0.1f);
    const Stereo out = r.play(x);

    // The gain drops at once to hold a peak at the 0.98 ceiling; between peaks it releases by one step, so a
    // sample may pass the ceiling by that step (9.6 / 48000 of the gain's distance from 1), never full scale.
    const float boost = std::pow(10.0f, 12.0f / 20.0f);
    float peak = 0.0f;
    for (std::size_t i = 0; i < 24000; ++i)
        peak = std::max(peak, std::fabs(out.left[i]));
    EXPECT_LE(peak, 0.98f + 9.6f / 48000.0f * boost);
    EXPECT_GE(peak, 0.98f);

    // Afterwards the gain climbs back as 1 - g(t) = (1 - g(0)) exp(-9.6 t), a time constant of 104 ms.
    const auto gainAt = [&](int t) { return out.left[static_cast<std::size_t>(24000 + t)] / (0.1 * boost); };
    const double start = gainAt(0);
    EXPECT_NEAR(start, 0.98 / boost, 1e-3);
    for (int t : {1000, 5000, 20000})
        EXPECT_NEAR(gainAt(t), 1.0 - (1.0 - start) * std::pow(1.0 - 9.6 / kRate, t), 1e-5) << t << " samples after";
    EXPECT_NEAR((1.0 - gainAt(5000)) / (1.0 - start), std::exp(-1.0), 1e-3) << "104 ms";
}

// A mono output hands the rig one buffer for both channels; the limiter, which works on the chunk after the
// mix, must still treat it as two (rig A, or rig B's "Two amps" path when the output turns mono) and hold the
// ceiling on a loud passage as on the stereo output's left.
TEST(DualRig, MonoOutputInOneBufferIsLimitedAsTheStereoOutputsLeft)
{
    for (const bool twoAmps : {false, true})
    {
        SCOPED_TRACE(twoAmps ? "two amps" : "one amp");
        std::vector<float> x(38 * 256);
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = i < 4800 ? ((i / 50) % 2 == 0 ? 1.0f : -1.0f) : 0.1f;
        std::vector<std::vector<float>> outputs;
        for (const bool oneBuffer : {false, true})
        {
            Rig r(512, true);
            r.rig.params.output = 1.0f; // +12 dB: limited
            r.rig.params.twoAmps = twoAmps;
            r.rig.prepare({kRate, 512});
            r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
            std::vector<float> left = x, right = x;
            for (std::size_t o = 0; o < x.size(); o += 256)
            {
                float* const l = left.data() + o;
                r.rig.pushEngineParams();
                r.rig.process(l, oneBuffer ? l : right.data() + o, l, oneBuffer ? l : right.data() + o, 256);
            }
            outputs.push_back(left);
        }
        EXPECT_EQ(outputs[1], outputs[0]);
        EXPECT_LT(*std::max_element(outputs[1].begin(), outputs[1].end()), 0.99f);
        EXPECT_GT(*std::max_element(outputs[1].begin(), outputs[1].end()), 0.97f);
    }
}

TEST(DualRig, LongBlocksRunInChunksOfTheLargestBlock)
{
    Rig chunked(4096);
    chunked.rig.params.twoPlayers = true;
    BlockRecorder* a = chunked.put(chunked.rig.engineA, chunked.rig.engineA.amp, std::make_unique<BlockRecorder>());
    BlockRecorder* b = chunked.put(chunked.rig.engineB, chunked.rig.engineB.amp, std::make_unique<BlockRecorder>());
    const std::vector<float> x = sine(10000, 220.0, 0.3f);
    const Stereo long_ = chunked.play(x, 10000);
    EXPECT_EQ(a->sizes, (std::vector<int>{4096, 4096, 1808}));
    EXPECT_EQ(b->sizes, (std::vector<int>{4096, 4096, 1808}));

    // The same playing in small blocks sounds the same.
    Rig small(4096);
    small.rig.params.twoPlayers = true;
    small.put(small.rig.engineA, small.rig.engineA.amp, std::make_unique<BlockRecorder>());
    small.put(small.rig.engineB, small.rig.engineB.amp, std::make_unique<BlockRecorder>());
    const Stereo short_ = small.play(x, 100);
    EXPECT_LT(largestDifference(long_.left, short_.left, 0, x.size()), 1e-6);
    EXPECT_LT(largestDifference(long_.right, short_.right, 0, x.size()), 1e-6);
}

TEST(DualRig, RecentPlayingNeedsThreeSecondsOfPlayingInTheLastEight)
{
    Rig r;
    const auto second = static_cast<std::size_t>(kRate);
    std::vector<float> x = sine(static_cast<int>(8 * second), 110.0, 0.2f);
    std::fill(x.begin() + static_cast<std::ptrdiff_t>(2 * second), x.end(), 0.0f); // 2 s playing, 6 s silence
    r.play(x);
    EXPECT_TRUE(r.rig.recentPlaying().empty());

    // Four more seconds of a ramp: now enough playing; eight seconds come back, oldest first.
    std::vector<float> ramp(4 * second);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.01f + 0.5f * static_cast<float>(i) / static_cast<float>(ramp.size());
    r.play(ramp, 1000); // a block that does not divide the ring
    const std::vector<float> recent = r.rig.recentPlaying();
    ASSERT_EQ(recent.size(), 8 * second);
    EXPECT_EQ(recent.back(), ramp.back());
    EXPECT_EQ(recent[4 * second], ramp.front());
    EXPECT_EQ(recent[0], x[4 * second]);

    // Into storage reserved beforehand, the copy allocates nothing (it runs under the callback lock).
    std::vector<float> storage;
    storage.reserve(r.rig.recentLength());
    {
        tolvane::test::AllocationGuard guard;
        ASSERT_TRUE(r.rig.recentPlaying(storage));
        EXPECT_EQ(guard.allocations(), 0u);
    }
    EXPECT_EQ(storage, recent);
}

TEST(DualRig, ModeChangesBlendWithoutClicks)
{
    // A click is a step between neighbouring samples that the music itself does not make. A 220 Hz sine of
    // peak A steps at most 2 pi 220 / 48000 A = 0.029 A per sample; the output is such a sine (or a sum of
    // delayed, slightly detuned copies of it), so no step may exceed that slope at the output's own peak,
    // with a margin of 1.5 for the sum of two copies near their peaks. An unfaded switch of rig B would
    // step by the whole amplitude of rig B.
    Rig r;
    r.rig.rigBOwnAmp = true;
    r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
    r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<DelayModel>(37));
    r.put(r.rig.twin, r.rig.twin.amp, std::make_unique<DelayModel>(37));

    struct Mode
    {
        bool amps, players, split;
        float hand;
    };
    const Mode modes[] = {{false, false, false, 0.0f}, {false, true, false, 0.0f},  {true, false, false, 0.0f},
                          {false, true, true, 6.0f},   {false, false, false, 0.0f}, {true, false, false, 0.0f},
                          {false, true, false, -6.0f}, {false, false, false, 0.0f}};
    const int segment = 24000;
    const std::vector<float> x = sine(segment * static_cast<int>(std::size(modes)), 220.0, 0.3f);
    std::vector<float> activity;
    const Stereo out = r.play(x, x, 240,
                              [&](std::size_t o)
                              {
                                  const Mode& m = modes[o / segment];
                                  r.rig.params.twoAmps = m.amps;
                                  r.rig.params.twoPlayers = m.players;
                                  r.rig.params.split = m.split;
                                  r.rig.params.hand = m.hand;
                                  r.rig.player.hand = m.hand;
                                  if (o >= static_cast<std::size_t>(segment) && o < segment + 1200u)
                                      activity.push_back(r.rig.rigBActivity());
                              });

    double peak = 0.0;
    for (const std::vector<float>* channel : {&out.left, &out.right})
    {
        for (float v : *channel)
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
    }
    const double bound = 1.5 * 2.0 * std::numbers::pi * 220.0 / kRate * peak;
    for (const std::vector<float>* channel : {&out.left, &out.right})
    {
        for (std::size_t i = 1; i < channel->size(); ++i)
            ASSERT_LE(std::fabs((*channel)[i] - (*channel)[i - 1]), bound) << "sample " << i;
    }

    // Rig B fades in with a 12 ms time constant after "One amp" -> "Two players" (read every 240 samples).
    ASSERT_GE(activity.size(), 4u);
    EXPECT_EQ(activity[0], 0.0f);
    EXPECT_NEAR(activity[2], 1.0 - std::exp(-480.0 / 576.0), 0.01);
}

TEST(DualRig, HarderPickingHandDrivesRigBButKeepsItsLoudness)
{
    // Rig B alone on the right ("Separate tracks"); its amp distorts, so a harder hand changes its tone, while
    // the twin keeps its loudness at that of the unboosted playing.
    const auto render = [](float hand, bool twinModel, float* handGain)
    {
        Rig r;
        r.rig.params.twoPlayers = true;
        r.rig.params.split = true;
        r.rig.prepare({kRate, 512});
        r.rig.snapSplit();
        r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
        r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<TanhModel>(3.0f));
        if (twinModel)
            r.put(r.rig.twin, r.rig.twin.amp, std::make_unique<TanhModel>(3.0f));
        r.rig.player.hand = hand;
        const Stereo out = r.play(sine(48000 * 3, 196.0, 0.2f));
        *handGain = r.rig.handGain();
        return out.right;
    };
    float plainGain = 0.0f, boostedGain = 0.0f, noTwinGain = 0.0f;
    const std::vector<float> plain = render(0.0f, true, &plainGain);
    const std::vector<float> boosted = render(12.0f, true, &boostedGain);
    const std::vector<float> noTwin = render(12.0f, false, &noTwinGain);

    const int from = 48000 * 2, to = 48000 * 3;
    EXPECT_NEAR(boostedGain, std::pow(10.0f, 12.0f / 20.0f), 1e-3f);
    EXPECT_NEAR(toDb(rms(boosted, from, to) / rms(plain, from, to)), 0.0, 0.5) << "loudness held";
    EXPECT_GT(largestDifference(
                  boosted, scaled(plain, static_cast<float>(rms(boosted, from, to) / rms(plain, from, to))), from, to),
              0.05)
        << "the tone changes";
    EXPECT_EQ(noTwinGain, 1.0f) << "no boost without a twin to match it";
    EXPECT_LT(largestDifference(noTwin, plain, from, to), 1e-6);
}

TEST(DualRig, NonFiniteStateRecoversByTheNextBlock)
{
    Rig r;
    r.rig.params.twoAmps = true;
    r.rig.rigBOwnAmp = true;
    r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
    GainModel* b = r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<GainModel>(1.0f));
    const std::vector<float> x = sine(4800, 220.0, 0.2f);
    r.play(x);

    // One block of NaN from rig B's model, and a NaN input: afterwards the output is finite again.
    b->gain = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> bad = sine(256, 220.0, 0.2f);
    bad[10] = std::numeric_limits<float>::infinity();
    r.play(bad);
    b->gain = 1.0f;
    const Stereo out = r.play(sine(48000, 220.0, 0.2f));
    for (std::size_t i = 4096; i < out.left.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << "sample " << i;
    }
}

// A model that overflows sends infinities or NaN: the limiter writes 0 for each, and its gain never sees them,
// so the rig plays on at full level as soon as the model gives numbers again (one amp and two amps alike).
TEST(DualRig, TheLimiterWritesZeroForSamplesThatAreNotNumbersAndPlaysOn)
{
    for (const bool twoAmps : {false, true})
        for (const float poison : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        {
            SCOPED_TRACE(std::string(twoAmps ? "two amps, " : "one amp, ") + std::to_string(poison));
            const auto setUp = [twoAmps](Rig& r)
            {
                r.rig.params.twoAmps = twoAmps;
                r.rig.rigBOwnAmp = twoAmps;
                if (twoAmps)
                    r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<GainModel>(1.0f));
                return r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
            };
            Rig broken, steady;
            GainModel* model = setUp(broken);
            setUp(steady);
            const std::vector<float> x = sine(4800, 220.0, 0.2f);
            broken.play(x);
            steady.play(x);

            model->gain = poison;
            const Stereo during = broken.play(sine(512, 220.0, 0.2f));
            steady.play(sine(512, 220.0, 0.2f));
            for (std::size_t i = 0; i < during.left.size(); ++i)
                ASSERT_TRUE(during.left[i] == 0.0f && during.right[i] == 0.0f) << "sample " << i;

            model->gain = 1.0f;
            const auto after = sine(9600, 220.0, 0.2f);
            const Stereo played = broken.play(after);
            const Stereo expected = steady.play(after);
            // The first few milliseconds hold what the tone stack and the ring kept of the bad block.
            EXPECT_LT(largestDifference(played.left, expected.left, 2400, 9600), 1e-4);
            EXPECT_LT(largestDifference(played.right, expected.right, 2400, 9600), 1e-4);
        }
}

TEST(DualRig, ProcessAllocatesNothing)
{
    Rig r(256);
    r.rig.rigBOwnAmp = true;
    r.put(r.rig.engineA, r.rig.engineA.amp, std::make_unique<GainModel>(1.0f));
    r.put(r.rig.engineA, r.rig.engineA.cabinet, std::make_unique<DelayModel>(20));
    r.put(r.rig.engineB, r.rig.engineB.amp, std::make_unique<TanhModel>(2.0f));
    r.put(r.rig.twin, r.rig.twin.amp, std::make_unique<TanhModel>(2.0f));
    r.rig.dryLatency = 30;
    r.rig.params.mix = 0.7f;
    r.rig.params.pickup = 0.5f;
    r.rig.params.hand = 6.0f;
    r.rig.player.pickup = 0.5f;
    r.rig.player.hand = 6.0f;
    r.rig.player.wanderAmount = 0.5f;
    std::vector<float> left = noise(48000, 0.3f, 5), right = noise(48000, 0.3f, 6);

    tolvane::test::AllocationGuard guard;
    int block = 0;
    for (std::size_t o = 0; o + 1000 <= left.size(); o += 1000, ++block)
    {
        r.rig.params.twoAmps = block % 4 == 1;
        r.rig.params.twoPlayers = block % 4 >= 2;
        r.rig.params.split = block % 8 >= 6;
        r.rig.pushEngineParams();
        r.rig.process(left.data() + o, right.data() + o, left.data() + o, right.data() + o, 1000); // chunked
    }
    EXPECT_EQ(guard.allocations(), 0u);
}

TEST(DualRig, UnpreparedRigPassesTheInputThrough)
{
    DualRig rig;
    const std::vector<float> left = sine(300, 440.0, 0.2f), right = noise(300, 0.1f);
    std::vector<float> outLeft(300), outRight(300);
    rig.process(left.data(), right.data(), outLeft.data(), outRight.data(), 300);
    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);
}

} // namespace
} // namespace vantrel::test
