// Merlisk's processor: the parameters as the engine gets them (checked against an engine driven by hand), the
// mono output, the ignored right input, programs, the pick meter, a rate of 0, the saved state and a block that
// allocates nothing while the character knob moves.
#include "plugins/merlisk/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using merlisk::MerliskAudioProcessor;
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<MerliskAudioProcessor> makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(),
                                                     double rate = kRate)
{
    return tolvane::test::pedal_run::makeProcessor<MerliskAudioProcessor>(in, out, false, rate, kBlock);
}

using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::param;


/** Plucked notes every `gapMs`. */
std::vector<float> plucks(int n, int gapMs, float level = 0.4f)
{
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    const int gap = gapMs * 48;
    for (int i = 0; i < n; ++i)
    {
        const int t = i % gap;
        x[std::size_t(i)] = level * float(std::exp(-t / 7200.0) * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t / kRate));
    }
    return x;
}

TEST(MerliskProcessor, Basics)
{
    MerliskAudioProcessor p;
    EXPECT_EQ(p.getName(), "Merlisk");
    EXPECT_EQ(p.getTailLengthSeconds(), 0.1);
    EXPECT_EQ(p.getNumPrograms(), 14);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_EQ(p.getProgramName(13), "Blown Speaker");
    EXPECT_EQ(p.getProgramName(14), "");
    EXPECT_EQ(p.apvts.state.getType().toString(), "PARAMS");
    const std::vector<std::pair<const char*, float>> defaults{
        {"dry", 0.71f},  {"down", 0.5f},  {"up", 0.0f},     {"character", 0.0f}, {"tone", 0.5f}, {"player", 0.5f},
        {"engine", 0.0f}, {"range", 0.0f}, {"attack", 0.0f}, {"bypass", 0.0f},    {"second", 0.0f}};
    for (const auto& [id, value] : defaults)
        EXPECT_FLOAT_EQ(param(p, id), value) << id;
    EXPECT_EQ(p.getParameters().size(), 11);
    EXPECT_EQ(p.apvts.getParameter("second")->getName(100), "Player On");
}

TEST(MerliskProcessor, BlockHandsTheEngineItsLaws)
{
    auto p = makeProcessor();
    setParam(*p, "dry", 0.5f);
    setParam(*p, "down", 0.75f);
    setParam(*p, "up", 0.3f);
    setParam(*p, "player", 0.05f);
    setParam(*p, "attack", 2.0f);
    setParam(*p, "engine", 1.0f);
    setParam(*p, "character", 0.4f);
    tolvane::test::pedal_run::run(*p, std::vector<float>(kBlock), std::vector<float>(kBlock), kBlock);
    const auto& e = p->engine();
    EXPECT_FLOAT_EQ(e.params.dryGain, 0.5f);
    EXPECT_FLOAT_EQ(e.params.twoDownLevel, 0.25f);
    EXPECT_FLOAT_EQ(e.params.oneDownLevel, 1.0f);
    EXPECT_NEAR(e.params.oneUpLevel, 0.36f, 1e-6f);
    EXPECT_FLOAT_EQ(e.params.twoUpLevel, 0.0f);
    EXPECT_EQ(e.params.settings.attack, 3);
    EXPECT_EQ(e.params.settings.engine, 1);
    EXPECT_FLOAT_EQ(e.params.settings.lowestSubHz, 31.0f);
    EXPECT_FLOAT_EQ(e.mainVoices.character, 0.4f);
    EXPECT_FLOAT_EQ(e.secondVoices.character, 0.4f);
    EXPECT_FLOAT_EQ(e.params.secondMixTarget, 0.5f); // S(0.5)
    EXPECT_FLOAT_EQ(e.secondPlayer.offsetMs, 4.4f);
    EXPECT_FLOAT_EQ(e.params.spreadTarget, 0.3f);
    // Player 0 is silent, 0.1 and above full; the ranges of the second player are kept.
    struct Case
    {
        float player, mix, offset, spread;
    };
    for (const Case c : {Case{0.0f, 0.0f, 4.0f, 0.0f}, Case{0.1f, 1.0f, 4.8f, 0.8f}, Case{1.0f, 1.0f, 12.0f, 8.0f}})
    {
        setParam(*p, "player", c.player);
        tolvane::test::pedal_run::run(*p, std::vector<float>(kBlock), std::vector<float>(kBlock), kBlock);
        EXPECT_NEAR(p->engine().params.secondMixTarget, c.mix, 1e-6f) << c.player;
        EXPECT_NEAR(p->engine().secondPlayer.offsetMs, c.offset, 1e-5f) << c.player;
        EXPECT_NEAR(p->engine().secondPlayer.spreadMs, c.spread, 1e-5f) << c.player;
        EXPECT_NEAR(p->engine().params.vibDepthMax, 12.0f * c.player, 1e-5f);
    }
}

TEST(MerliskProcessor, MonoOutputIsTheEnginesMonoMixAndTheRightInputIsIgnored)
{
    // The processor on one channel in and out against an engine driven by hand with the same settings.
    auto p = makeProcessor(Set::mono(), Set::mono());
    setParam(*p, "second", 1.0f);
    setParam(*p, "player", 0.8f);
    setParam(*p, "up", 0.4f);
    auto e = std::make_unique<merlisk::MerliskEngine>();
    e->prepare(kRate);
    const auto in = plucks(24000, 180);
    std::vector<float> noise(in.size());
    juce::Random r(7);
    for (auto& v : noise)
        v = r.nextFloat() - 0.5f;
    const auto out = tolvane::test::pedal_run::run(*p, in, noise, kBlock);
    std::vector<float> want(in.size());
    for (std::size_t at = 0; at < in.size(); at += kBlock)
    {
        e->params.dryGain = 2.0f * 0.71f * 0.71f;
        e->params.oneDownLevel = 1.0f;
        e->params.oneUpLevel = 0.64f;
        e->params.twoDownLevel = e->params.twoUpLevel = 0.0f;
        e->params.secondOn = true;
        const float h = 1.6f;
        e->secondPlayer.offsetMs = 4.0f + 4.0f * h;
        e->secondPlayer.spreadMs = 4.0f * h;
        e->secondPlayer.detuneCents = 5.0f * h;
        e->secondPlayer.levelDb = 1.2f * h;
        e->params.vibDepthMax = 6.0f * h;
        e->params.secondMixTarget = 1.0f;
        e->params.spreadTarget = 0.3f;
        e->setTone(0.5f);
        e->process(in.data() + at, want.data() + at, nullptr, kBlock, false);
    }
    ASSERT_EQ(out.size(), 1u);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[0][i], want[i], 1e-5f) << i; // denormals are flushed only in the processor

    // A stereo output: the right input changes nothing either.
    auto a = makeProcessor();
    auto b = makeProcessor();
    for (auto* q : {a.get(), b.get()})
        setParam(*q, "second", 1.0f);
    const auto x = tolvane::test::pedal_run::run(*a, in, noise, kBlock);
    const auto y = tolvane::test::pedal_run::run(*b, in, std::vector<float>(in.size()), kBlock);
    EXPECT_EQ(x, y);
    EXPECT_NE(x[0], x[1]); // the two players sit apart
}

TEST(MerliskProcessor, ProgramsSetTheSoundAndLeaveTheSwitches)
{
    auto p = makeProcessor();
    setParam(*p, "second", 1.0f);
    setParam(*p, "bypass", 1.0f);
    p->setCurrentProgram(13);
    EXPECT_EQ(p->getCurrentProgram(), 13);
    EXPECT_EQ(p->apvts.getParameter("engine")->getCurrentValueAsText(), "Vint");
    EXPECT_EQ(p->apvts.getParameter("range")->getCurrentValueAsText(), "Root");
    EXPECT_FLOAT_EQ(param(*p, "player"), 1.0f);
    EXPECT_NEAR(param(*p, "up"), 0.93f, 1e-6f);
    EXPECT_FLOAT_EQ(param(*p, "second"), 1.0f);
    EXPECT_FLOAT_EQ(param(*p, "bypass"), 1.0f);
    const auto before = p->apvts.copyState().toXmlString();
    for (int bad : {14, -1, 1000})
    {
        p->setCurrentProgram(bad);
        EXPECT_EQ(p->getCurrentProgram(), 13);
        EXPECT_EQ(p->apvts.copyState().toXmlString(), before);
    }
}

TEST(MerliskProcessor, PickMeterCountsSeparatePicksOnly)
{
    struct Case
    {
        int gapMs;
        float level;
        int counted;
    };
    // Two clicks 60 ms apart are one pick; 200 ms apart two; at 0.004 none.
    for (const Case c : {Case{60, 0.5f, 1}, Case{200, 0.5f, 2}, Case{200, 0.004f, 0}})
    {
        auto p = makeProcessor();
        std::vector<float> in(48000, 0.0f);
        for (int at : {9600, 9600 + 48 * c.gapMs})
            for (int k = 0; k < 32; ++k)
                in[std::size_t(at + k)] = c.level;
        tolvane::test::pedal_run::run(*p, in, in, kBlock);
        EXPECT_EQ(p->readings().onsetCount.load(), c.counted) << c.gapMs << " " << c.level;
    }
    auto p = makeProcessor();
    tolvane::test::pedal_run::run(*p, std::vector<float>(4800, 0.3f), std::vector<float>(4800, 0.3f), kBlock);
    EXPECT_NEAR(p->readings().inputPeak.load(), 0.3f, 1e-6f);
}

TEST(MerliskProcessor, RateZeroPlaysAtFortyEightKilohertz)
{
    auto p = makeProcessor(Set::stereo(), Set::stereo(), 0.0);
    EXPECT_EQ(p->engine().sampleRate, 48000.0f);
    const auto out = tolvane::test::pedal_run::run(*p, plucks(4800, 50), plucks(4800, 50), kBlock);
    for (const auto& ch : out)
        for (float v : ch)
            ASSERT_TRUE(std::isfinite(v));
}

TEST(MerliskProcessor, BlocksAllocateNothingWhileTheCharacterMoves)
{
    for (const auto& [in, out] : {std::pair{Set::stereo(), Set::stereo()}, std::pair{Set::mono(), Set::mono()}})
    {
        auto p = makeProcessor(in, out);
        setParam(*p, "second", 1.0f);
        setParam(*p, "engine", 2.0f);
        const int channels = std::max(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, kBlock);
        juce::MidiBuffer midi;
        const auto x = plucks(kBlock * 200, 90);
        tolvane::test::AllocationGuard guard;
        for (int block = 0; block < 200; ++block)
        {
            p->apvts.getParameter("character")->setValueNotifyingHost(float(block % 50) / 49.0f);
            for (int c = 0; c < channels; ++c)
                buffer.copyFrom(c, 0, x.data() + block * kBlock, kBlock);
            p->processBlock(buffer, midi);
        }
        EXPECT_EQ(guard.allocations(), 0u);
    }
}

TEST(MerliskProcessor, StateRoundTripsAndAForeignOrTruncatedStateChangesNothing)
{
    auto p = makeProcessor();
    const std::vector<std::pair<const char*, float>> values{
        {"dry", 0.2f},   {"down", 0.9f},  {"up", 0.33f},    {"character", 0.7f}, {"tone", 0.1f}, {"player", 0.95f},
        {"engine", 2.0f}, {"range", 1.0f}, {"attack", 2.0f}, {"bypass", 1.0f},    {"second", 1.0f}};
    for (const auto& [id, value] : values)
        setParam(*p, id, value);
    juce::MemoryBlock state;
    p->getStateInformation(state);

    auto q = makeProcessor();
    q->setStateInformation(state.getData(), int(state.getSize()));
    for (const auto& [id, value] : values)
        EXPECT_NEAR(param(*q, id), value, 1e-5f) << id;

    juce::XmlElement foreign("OTHER");
    auto* child = foreign.createNewChildElement("PARAM");
    child->setAttribute("id", "dry");
    child->setAttribute("value", 0.9);
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary(foreign, other);
    const auto before = q->apvts.copyState().toXmlString();
    q->setStateInformation(other.getData(), int(other.getSize()));
    q->setStateInformation(state.getData(), int(state.getSize()) / 2);
    EXPECT_EQ(q->apvts.copyState().toXmlString(), before);
}

} // namespace
