// The processor's audio path, played block by block through the headless harness.
#include "amp/engine/loading/ModelLoading.h"
#include "tests/amp/processor/ProcessorHarness.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/TestData.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using vantrel::test::ClockedProcessor;
using vantrel::test::FakeModel;
using vantrel::test::Host;
using vantrel::test::installAmp;
using vantrel::test::setParameter;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

float sine(int t)
{
    return 0.3f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * t / kRate));
}

/** Two processors that render alike (the same second-player seed), each prepared by its own host. */
struct Twins
{
    explicit Twins(int channelsA = 2, int channelsB = 2) : hostA(a, channelsA), hostB(b, channelsB)
    {
        Probe::rig(b).player.seed = Probe::rig(a).player.seed;
        hostA.prepare();
        hostB.prepare();
    }

    ClockedProcessor a, b;
    Host hostA, hostB;
};

TEST(VantrelAudio, NonFiniteInputBecomesZeroBeforeTheRigHearsIt)
{
    Twins twins;
    Host& dirtyHost = twins.hostA;
    Host& cleanHost = twins.hostB;

    const auto spoiled = [](int t)
    {
        if (t % 97 == 0)
            return std::numeric_limits<float>::quiet_NaN();
        if (t % 131 == 0)
            return std::numeric_limits<float>::infinity();
        if (t % 173 == 0)
            return -std::numeric_limits<float>::infinity();
        return sine(t);
    };
    const auto zeroed = [](int t) { return t % 97 == 0 || t % 131 == 0 || t % 173 == 0 ? 0.0f : sine(t); };

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto a = dirtyHost.render(spoiled, channel * 20 * kBlock, 20 * kBlock, channel);
        const auto b = cleanHost.render(zeroed, channel * 20 * kBlock, 20 * kBlock, channel);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "sample " << i << " of channel " << channel;
    }
}

/** A linear capture of `taps` weights of `weight` each, stating its loudness. */
std::filesystem::path writeLinearCapture(const std::string& name, double weight, int taps = 8)
{
    std::string weights;
    for (int i = 0; i < taps; ++i)
        weights += (i == 0 ? "" : ",") + std::to_string(weight);
    const auto file = tolvane::test::temporaryFolder() / name;
    std::ofstream(file) << R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":)" << taps
                        << R"(,"bias":false},"weights":[)" << weights
                        << R"(],"sample_rate":48000,"metadata":{"loudness":-18}})";
    return file;
}

/** A processor that reads model files without the probe at load, so that a network overflowing on some input
    (one the probe's reference signal does not reach) can be stood in for by one that overflows on any. */
class UnprobedProcessor : public ClockedProcessor
{
protected:
    vantrel::LoadResult readModel(const std::filesystem::path& file) const override
    {
        return vantrel::loadModelUnmeasured(file);
    }
};

// A capture that overflows while playing (every weight 3e38), past the probe at load: its infinities never reach
// the host, and a sound capture loaded next plays at once at its level.
TEST(VantrelAudio, AModelThatOverflowsWhilePlayingSendsSilenceAndTheNextOnePlays)
{
    UnprobedProcessor processor;
    Host host{processor};
    host.prepare();
    ASSERT_TRUE(processor.load(juce::File(writeLinearCapture("overflow.nam", 3e38).string()), vantrel::AmpA))
        << processor.lastErrorSentence();
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto out = host.render(sine, channel * 20 * kBlock, 20 * kBlock, channel);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i << " of channel " << channel;
    }
    ASSERT_NE(Probe::rig(processor).engineA.amp.active.load(), nullptr);

    ASSERT_TRUE(processor.load(juce::File(writeLinearCapture("plain.nam", 0.125).string()), vantrel::AmpA))
        << processor.lastErrorSentence();
    const auto out = host.render(sine, 40 * kBlock, 40 * kBlock);
    float peak = 0.0f;
    for (std::size_t i = 20 * kBlock; i < out.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
        peak = std::max(peak, std::fabs(out[i]));
    }
    EXPECT_GT(peak, 0.05f);
}

// The same capture through the processor's own reader: the probe at load refuses it, the slot stays empty with the
// reason on its plate, and the rig plays on finite.
TEST(VantrelAudio, AModelThatOverflowsOnTheProbeIsRefusedAtLoad)
{
    ClockedProcessor processor;
    Host host{processor};
    host.prepare();
    EXPECT_FALSE(processor.load(juce::File(writeLinearCapture("overflow.nam", 3e38).string()), vantrel::AmpA));
    EXPECT_FALSE(processor.slotHasModel(vantrel::AmpA));
    EXPECT_EQ(Probe::rig(processor).engineA.amp.active.load(), nullptr);
    EXPECT_EQ(processor.lastErrorSlotIndex(), vantrel::AmpA);
    EXPECT_EQ(processor.slotErrors()[vantrel::AmpA],
              "That model's output is not a usable sound. Download it again, or try another.");
    const auto out = host.render(sine, 0, 20 * kBlock);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
}

// At 48 kHz with blocks of 512 the gap threshold is 52 ms. After a gap the rig starts afresh: a model handed to
// rig A in the meantime plays at once instead of being compared with the old one for 100 ms first.
TEST(VantrelAudio, APauseLongerThanTheGapThresholdRestartsTheRig)
{
    struct Case
    {
        double pauseMs;
        bool restarts;
    };
    for (const Case c : {Case{60.0, true}, Case{40.0, false}})
    {
        ClockedProcessor processor;
        Host host{processor};
        host.prepare();
        host.render(sine, 0, 4 * kBlock);
        FakeModel* model = installAmp(processor, 0, std::make_unique<FakeModel>());

        // The harness already moved the clock on by one block; the pause is the time from one block to the next.
        processor.now += static_cast<std::int64_t>(c.pauseMs * 1e6 - kBlock * 1e9 / kRate);
        host.render(sine, 4 * kBlock, kBlock);

        EXPECT_EQ(Probe::rig(processor).engineA.amp.active.load() == model, c.restarts) << c.pauseMs << " ms";
    }
}

// "mix" 0 and "output" 0 make the processed signal a known fraction of the input, so the blend gain can be read
// back from every output sample: g = (x - out) / (x - processed).
TEST(VantrelAudio, EngagedSwitchBlendsToTheDrySignalWithAFiveMillisecondTimeConstant)
{
    ClockedProcessor processor;
    Host host{processor};
    host.prepare();
    setParameter(processor, "mix", 0.0f);
    setParameter(processor, "output", 0.0f);
    const float x = 0.25f;
    const auto input = [x](int) { return x; };
    const float processed = host.render(input, 0, 60 * kBlock).back();
    ASSERT_NEAR(processed, x * std::pow(10.0f, -12.0f / 20.0f), 1e-4f);

    setParameter(processor, "engaged", 0.0f);
    const auto fading = host.render(input, 0, 8 * kBlock);
    const auto gainAt = [&](std::size_t i) { return (x - fading[i]) / (x - processed); };
    const std::size_t tau = 240; // 5 ms at 48 kHz
    EXPECT_NEAR(gainAt(tau - 1), std::exp(-1.0f), 2e-3f);
    EXPECT_NEAR(gainAt(2 * tau - 1), std::exp(-2.0f), 2e-3f);
    for (std::size_t i = 1; i < 2200; ++i)
        ASSERT_LT(gainAt(i), gainAt(i - 1)) << i;
    // Below 1e-4 (about 46 ms) the gain snaps to 0: the output is the input, sample for sample.
    for (std::size_t i = 2215; i < fading.size(); ++i)
        ASSERT_EQ(fading[i], x) << i;
    EXPECT_FALSE(Probe::rig(processor).started); // the rig is no longer called

    setParameter(processor, "engaged", 1.0f);
    const auto rising = host.render(input, 0, kBlock);
    EXPECT_NEAR((x - rising[tau - 1]) / (x - processed), 1.0f - std::exp(-1.0f), 2e-3f);
}

// A plug-in host compensates the reported latency, so the dry signal is delayed by it; a change of latency
// cross-fades from the old delay to the new one over 5 ms, starting fully on the old one.
TEST(VantrelAudio, InAPluginHostTheDrySignalIsDelayedByTheLatency)
{
    ClockedProcessor processor;
    processor.setDryDelayMode(1);
    FakeModel* model = installAmp(processor, 0, std::make_unique<FakeModel>(100));
    setParameter(processor, "engaged", 0.0f);
    Host host{processor};
    host.prepare();
    ASSERT_EQ(processor.getLatencySamples(), 100);

    const auto ramp = [](int t) { return 1e-4f * static_cast<float>(t + 1); };
    const int settled = 4 * kBlock;
    const auto out = host.render(ramp, 0, settled);
    for (int t = 0; t < settled; ++t)
        ASSERT_FLOAT_EQ(out[static_cast<std::size_t>(t)], t >= 100 ? ramp(t - 100) : 0.0f) << t;

    model->latency = 300;
    processor.refreshLatency();
    ASSERT_EQ(processor.latencySamples(), 300);
    const auto moved = host.render(ramp, settled, 2 * kBlock);
    for (int k = 0; k < 2 * kBlock; ++k)
    {
        const int t = settled + k;
        const float w = k < 240 ? static_cast<float>(k) / 240.0f : 1.0f;
        const float expected = ramp(t - 100) + w * (ramp(t - 300) - ramp(t - 100));
        ASSERT_NEAR(moved[static_cast<std::size_t>(k)], expected, 1e-6f) << k;
    }
}

// A one-channel buffer is both the rig's left and right, and the blend is applied to it once: the mono processor
// gives exactly what the stereo one gives on each channel.
TEST(VantrelAudio, AOneChannelBufferIsBlendedOnce)
{
    Twins twins(1, 2);
    ClockedProcessor& mono = twins.a;
    ClockedProcessor& stereo = twins.b;
    Host& monoHost = twins.hostA;
    Host& stereoHost = twins.hostB;
    ASSERT_TRUE(mono.isMonoOutput());
    ASSERT_FALSE(stereo.isMonoOutput());

    for (auto* p : {&mono, &stereo})
    {
        setParameter(*p, "mix", 0.4f);
        setParameter(*p, "output", 0.3f);
    }
    monoHost.render(sine, 0, 10 * kBlock);
    stereoHost.render(sine, 0, 10 * kBlock);
    for (auto* p : {&mono, &stereo})
        setParameter(*p, "engaged", 0.0f);

    const auto a = monoHost.render(sine, 10 * kBlock, 4 * kBlock);
    const auto b = stereoHost.render(sine, 10 * kBlock, 4 * kBlock);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

TEST(VantrelAudio, HostBypassHoldsUntilTheNextOrdinaryBlock)
{
    ClockedProcessor processor;
    Host host{processor};
    host.prepare();
    juce::AudioBuffer<float> buffer(2, kBlock);
    buffer.clear();

    host.play(buffer, true);
    EXPECT_TRUE(Probe::hostBypassed(processor).load());
    EXPECT_FALSE(processor.latencyInputs().engaged);
    host.play(buffer);
    EXPECT_FALSE(Probe::hostBypassed(processor).load());
    EXPECT_TRUE(processor.latencyInputs().engaged);
}

// A block longer than the host announced is rendered in pieces of the announced size: the same output as the
// host giving those pieces as blocks.
TEST(VantrelAudio, ABlockLongerThanAnnouncedEqualsItsPieces)
{
    Twins twins;
    Host& wholeHost = twins.hostA;
    Host& piecesHost = twins.hostB;
    wholeHost.render(sine, 0, 4 * kBlock);
    piecesHost.render(sine, 0, 4 * kBlock);

    const int length = 3 * kBlock - 36;
    wholeHost.blockSize = length;
    const auto a = wholeHost.render(sine, 4 * kBlock, length);
    const auto b = piecesHost.render(sine, 4 * kBlock, length);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

TEST(VantrelAudio, TheMeterHoldsTheBlockPeakAndDecays)
{
    ClockedProcessor processor;
    setParameter(processor, "engaged", 0.0f); // bypassed from the start: the output is the input
    Host host{processor};
    host.prepare();
    host.render([](int t) { return t == 100 ? -0.5f : 0.0f; }, 0, kBlock);
    EXPECT_FLOAT_EQ(processor.outputLevel(), 0.5f);
    host.render([](int) { return 0.0f; }, 0, kBlock);
    EXPECT_NEAR(processor.outputLevel(), 0.5f * std::exp(-512.0f / 2401.0f), 1e-6f);
}

// A host that gives no usable rate or block size: the rig runs at 48 kHz in chunks of 4096, and the blend and
// the meter keep their 48 kHz timing instead of running away with a negative rate.
TEST(VantrelAudio, AHostWithoutRateOrBlockSizeStillBlendsAndMeters)
{
    for (const double rate : {0.0, -44100.0})
    {
        ClockedProcessor processor;
        processor.setPlayConfigDetails(2, 2, 48000.0, 512);
        processor.prepareToPlay(rate, 0);
        EXPECT_EQ(Probe::rig(processor).config.sampleRate, 48000.0);
        EXPECT_EQ(Probe::rig(processor).config.maxBlockSize, 4096);
        Host host(processor);
        setParameter(processor, "mix", 0.0f);
        setParameter(processor, "output", 0.0f);
        const auto input = [](int) { return 0.25f; };
        const float processed = host.render(input, 0, 60 * kBlock).back();

        setParameter(processor, "engaged", 0.0f);
        const auto fading = host.render(input, 0, 8 * kBlock);
        EXPECT_NEAR((0.25f - fading[239]) / (0.25f - processed), std::exp(-1.0f), 2e-3f) << rate;
        EXPECT_EQ(fading.back(), 0.25f) << rate;
        EXPECT_LE(processor.outputLevel(), 0.25f) << rate;
    }
}

TEST(VantrelAudio, TheBlockPathAllocatesNothing)
{
    ClockedProcessor processor;
    processor.setDryDelayMode(1);
    installAmp(processor, 0, std::make_unique<FakeModel>(64));
    installAmp(processor, 1, std::make_unique<FakeModel>(16, 0.5f));
    Probe::rig(processor).rigBOwnAmp = true;
    setParameter(processor, "second", 2.0f);
    Host host{processor};
    host.prepare();
    processor.refreshLatency();
    host.render(sine, 0, 8 * kBlock);

    juce::AudioBuffer<float> block(2, kBlock), longBlock(2, 3 * kBlock + 100);
    const auto fill = [](juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample(c, i, sine(i));
    };
    {
        tolvane::test::AllocationGuard guard;
        for (int i = 0; i < 8; ++i)
        {
            fill(block);
            host.play(block);
        }
        fill(longBlock);
        host.play(longBlock);
        EXPECT_EQ(guard.allocations(), 0u) << "engaged";
    }

    setParameter(processor, "engaged", 0.0f);
    {
        tolvane::test::AllocationGuard guard;
        for (int i = 0; i < 12; ++i)
        {
            fill(block);
            host.play(block, i % 4 == 3);
        }
        EXPECT_EQ(guard.allocations(), 0u) << "fading and bypassed";
    }
}

// The same block path with the amp's own readers' models in both rigs, at a rate they were not made at (the
// networks, the resamplers and the cabinets' convolution all run).
TEST(VantrelAudio, TheBlockPathWithRealModelsAllocatesNothing)
{
    TOLVANE_REQUIRE_TESTDATA();
    const auto model = [](const char* name)
    { return juce::File((tolvane::test::testdataDir() / "models" / name).string()); };
    ClockedProcessor processor;
    Host host{processor};
    host.rate = 44100.0;
    host.prepare();
    ASSERT_TRUE(processor.load(model("BossWN-nano.nam"), vantrel::AmpA)) << processor.lastErrorSentence();
    ASSERT_TRUE(processor.load(model("synthetic_cab_48k_pcm24.wav"), vantrel::CabinetA))
        << processor.lastErrorSentence();
    ASSERT_TRUE(processor.load(model("lstm.nam"), vantrel::AmpB)) << processor.lastErrorSentence();
    ASSERT_TRUE(processor.load(model("synthetic_cab_96k_f32.wav"), vantrel::CabinetB)) << processor.lastErrorSentence();
    setParameter(processor, "second", 2.0f);
    host.render(sine, 0, 40 * kBlock);

    juce::AudioBuffer<float> block(2, kBlock), longBlock(2, 3 * kBlock + 100);
    std::size_t allocations = 0;
    for (auto* buffer : {&block, &block, &block, &longBlock, &block})
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer->getNumSamples(); ++i)
                buffer->setSample(c, i, sine(i));
        tolvane::test::AllocationGuard guard;
        host.play(*buffer);
        allocations += guard.allocations();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(block.getMagnitude(0, 0, kBlock), 0.001f);
}

} // namespace
