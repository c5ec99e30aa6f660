// Walbine's processor: the preset trim and its ramp, the programs, bypass, the mono output, the saved state and
// a block that allocates nothing whatever the settings.
#include "plugins/walbine/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using walbine::WalbineAudioProcessor;
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<WalbineAudioProcessor> makeProcessor(const Set& in = Set::stereo(),
                                                     const Set& out = Set::stereo(),
                                                     double rate = kRate)
{
    return tolvane::test::pedal_run::makeProcessor<WalbineAudioProcessor>(in, out, false, rate, kBlock);
}

using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::param;


std::vector<std::vector<float>> run(WalbineAudioProcessor& p,
                                    const std::vector<float>& left,
                                    const std::vector<float>& right,
                                    int block = kBlock)
{
    return tolvane::test::pedal_run::run(p, left, right, block);
}

std::vector<float> sine(double hz, float amplitude, int n)
{
    std::vector<float> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        s[std::size_t(i)] = amplitude * float(std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / kRate));
    return s;
}

TEST(WalbineProcessor, Basics)
{
    WalbineAudioProcessor p;
    EXPECT_EQ(p.getName(), "Walbine");
    EXPECT_EQ(p.getTailLengthSeconds(), 2.0);
    EXPECT_EQ(p.getNumPrograms(), 12);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_EQ(p.getProgramName(8), "Vertigine");
    EXPECT_EQ(p.getProgramName(12), "");
    EXPECT_EQ(p.apvts.state.getType().toString(), "PARAMS");
    const std::vector<std::pair<const char*, float>> defaults{
        {"rate", 0.383f}, {"depth", 0.5f},     {"breath", 0.5f}, {"width", 0.5f}, {"tone", 0.5f},
        {"mix", 0.4f},    {"voices", 1.0f},    {"character", 0}, {"shape", 0},    {"btime", 1.0f},
        {"bypass", 0.0f}, {"flood", 0.0f},     {"trim", 0.0f}};
    for (const auto& [id, value] : defaults)
        EXPECT_FLOAT_EQ(param(p, id), value) << id;
    EXPECT_EQ(p.getParameters().size(), 13);
    EXPECT_EQ(p.apvts.getParameter("trim")->getLabel(), "dB");
}

TEST(WalbineProcessor, ProgramsSetTheSoundAndLeaveTheSwitches)
{
    auto p = makeProcessor();
    setParam(*p, "flood", 1.0f);
    setParam(*p, "bypass", 1.0f);
    p->setCurrentProgram(3); // "Tolsk Lenta"
    EXPECT_EQ(p->getCurrentProgram(), 3);
    EXPECT_NEAR(param(*p, "rate"), 0.216f, 1e-6f);
    EXPECT_NEAR(param(*p, "breath"), 0.925f, 1e-6f);
    for (const char* id : {"voices", "character", "shape", "btime"})
        EXPECT_EQ(param(*p, id), 2.0f) << id;
    EXPECT_NEAR(param(*p, "trim"), -0.9f, 1e-5f);
    EXPECT_EQ(param(*p, "flood"), 1.0f);
    EXPECT_EQ(param(*p, "bypass"), 1.0f);

    // Out of range: nothing changes.
    const auto before = p->apvts.copyState().toXmlString();
    for (const int index : {12, -1, 100})
    {
        p->setCurrentProgram(index);
        EXPECT_EQ(p->getCurrentProgram(), 3);
        EXPECT_EQ(p->apvts.copyState().toXmlString(), before);
    }
}

TEST(WalbineProcessor, VertigineIsRaisedByItsTrimOverTwentyMilliseconds)
{
    // Two processors on the same input, one at "Vertigine" with its trim, one at the same sound with trim 0:
    // their outputs differ by 4.1 dB once the ramp of floor(0.02 x 48000) = 960 samples has run.
    auto trimmed = makeProcessor();
    auto plain = makeProcessor();
    trimmed->setCurrentProgram(8);
    plain->setCurrentProgram(8);
    setParam(*plain, "trim", 0.0f);
    EXPECT_NEAR(param(*trimmed, "trim"), 4.1f, 1e-5f);

    const auto in = sine(330.0, 0.2f, 4800);
    const auto a = run(*trimmed, in, in);
    const auto b = run(*plain, in, in);
    const float target = std::pow(10.0f, 4.1f / 20.0f);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        if (std::abs(b[0][i]) < 1e-3f)
            continue;
        const float ratio = a[0][i] / b[0][i];
        if (i < 959)
            EXPECT_LT(ratio, target - 1e-4f) << i; // still on the way
        else
            EXPECT_NEAR(ratio, target, 1e-4f) << i;
        EXPECT_NEAR(ratio, 1.0f + (target - 1.0f) * std::min(float(i + 1) / 960.0f, 1.0f), 1e-4f) << i;
    }
    EXPECT_EQ(trimmed->trimRamp().length, 960);

    // A rate of 0 prepares the engine at 48 kHz and makes trim changes jump.
    auto zero = makeProcessor(Set::stereo(), Set::stereo(), 0.0);
    EXPECT_EQ(zero->engine().sampleRate(), 48000.0);
    setParam(*zero, "trim", 6.0f);
    run(*zero, in, in);
    EXPECT_NEAR(zero->trimRamp().current, std::pow(10.0f, 6.0f / 20.0f), 1e-5f);
}

TEST(WalbineProcessor, BypassPassesTheInputAndSkipsTheTrim)
{
    auto p = makeProcessor(Set::mono(), Set::stereo());
    setParam(*p, "bypass", 1.0f);
    setParam(*p, "trim", 12.0f);
    const auto in = sine(440.0, 0.3f, 2048);
    const auto out = run(*p, in, in);
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in); // a mono input still fills the right channel
}

TEST(WalbineProcessor, MonoOutputPlaysTheLeftResultAtWidthZero)
{
    // A mono output: the engine sees the input on both sides with width 0, and its left result is played.
    auto mono = makeProcessor(Set::mono(), Set::mono());
    setParam(*mono, "width", 0.9f);
    setParam(*mono, "voices", 2.0f);
    setParam(*mono, "flood", 1.0f); // the wash spreads the voices even at width 0, so the two sides differ
    walbine::WalbineEngine reference;
    reference.prepare(kRate, kBlock);
    reference.params.width = 0.0f;
    reference.params.voices = 2;
    reference.params.mix = 0.4f;
    reference.params.rate = 0.383f;
    reference.params.flood = true;

    const auto in = sine(250.0, 0.3f, 9600);
    const auto out = run(*mono, in, in);
    std::vector<float> left(in.size()), right(in.size());
    for (std::size_t at = 0; at < in.size(); at += kBlock)
        reference.process(in.data() + at, in.data() + at, left.data() + at, right.data() + at, kBlock);
    EXPECT_EQ(out[0], left);
    EXPECT_NE(left, right); // the two results differ, so playing the left one is a choice
}

TEST(WalbineProcessor, ReadingsMayBeTakenWhileBlocksRun)
{
    // Before the first block the readings are the prepared engine's: no breathing, no rate yet, no flood.
    auto p = makeProcessor();
    EXPECT_EQ(p->readings().breathGain.load(), 1.0f);
    EXPECT_EQ(p->readings().rateSmoothed.load(), -1.0f);
    EXPECT_EQ(p->readings().floodAmount.load(), 0.0f);

    // The face reads the four readings on its own thread while blocks run; each is a whole, sane value.
    setParam(*p, "flood", 1.0f);
    setParam(*p, "breath", 1.0f);
    std::atomic<bool> done{false};
    std::thread face(
        [&]
        {
            while (!done.load())
            {
                const auto& r = p->readings();
                const float breath = r.breathGain.load(), flood = r.floodAmount.load();
                const float swell = r.swell.load(), rate = r.rateSmoothed.load();
                EXPECT_TRUE(breath >= 0.0f && breath <= 1.0f);
                EXPECT_TRUE(flood >= 0.0f && flood <= 1.0f);
                EXPECT_TRUE(swell >= 0.0f && swell <= 1.0f);
                EXPECT_TRUE(rate == -1.0f || (rate >= 0.05f && rate <= 8.0f));
            }
        });
    const auto in = sine(180.0, 0.4f, 48000);
    run(*p, in, in);
    done.store(true);
    face.join();
    EXPECT_GT(p->readings().floodAmount.load(), 0.0f);
    EXPECT_EQ(p->readings().breathGain.load(), p->engine().breathGainNow()) << "published after the last piece";
    EXPECT_EQ(p->readings().rateSmoothed.load(), p->engine().rateSmoothed());
}

TEST(WalbineProcessor, LongerBlocksThanPreparedAreCutIntoChunks)
{
    // A block four times the prepared size sounds the same as four prepared blocks.
    auto big = makeProcessor();
    auto small = makeProcessor();
    const auto in = sine(200.0, 0.4f, kBlock * 4 * 20);
    EXPECT_EQ(run(*big, in, in, kBlock * 4), run(*small, in, in, kBlock));
    auto mono = makeProcessor(Set::mono(), Set::mono());
    auto monoSmall = makeProcessor(Set::mono(), Set::mono());
    EXPECT_EQ(run(*mono, in, in, kBlock * 4), run(*monoSmall, in, in, kBlock));
}

TEST(WalbineProcessor, TheBlockAllocatesNothing)
{
    struct Layout
    {
        Set in, out;
    };
    for (const Layout& layout : {Layout{Set::stereo(), Set::stereo()}, Layout{Set::mono(), Set::mono()},
                                 Layout{Set::mono(), Set::stereo()}})
        for (int character = 0; character < 3; ++character)
            for (int shape = 0; shape < 3; ++shape)
                for (int voices = 0; voices < 3; ++voices)
                {
                    auto p = makeProcessor(layout.in, layout.out);
                    setParam(*p, "character", float(character));
                    setParam(*p, "shape", float(shape));
                    setParam(*p, "voices", float(voices));
                    setParam(*p, "flood", 1.0f);
                    setParam(*p, "breath", 0.9f);
                    setParam(*p, "trim", 3.0f);
                    const int channels = std::max(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
                    // The blocks alternate between the prepared size and four times it.
                    juce::AudioBuffer<float> prepared(channels, kBlock), longer(channels, kBlock * 4);
                    juce::MidiBuffer midi;
                    const auto in = sine(300.0, 0.5f, kBlock * 4);
                    tolvane::test::AllocationGuard guard;
                    for (int block = 0; block < 40; ++block)
                    {
                        auto& buffer = block % 2 == 0 ? prepared : longer;
                        for (int c = 0; c < channels; ++c)
                            buffer.copyFrom(c, 0, in.data(), buffer.getNumSamples());
                        p->processBlock(buffer, midi);
                    }
                    EXPECT_EQ(guard.allocations(), 0u) << character << shape << voices;
                }
}

TEST(WalbineProcessor, StateRoundTripsAndAForeignRootChangesNothing)
{
    auto p = makeProcessor();
    const std::vector<std::pair<const char*, float>> values{
        {"rate", 0.7f},   {"depth", 0.21f}, {"breath", 0.9f}, {"width", 0.05f}, {"tone", 0.66f},
        {"mix", 0.8f},    {"voices", 2.0f}, {"character", 1}, {"shape", 2.0f},  {"btime", 0.0f},
        {"bypass", 1.0f}, {"flood", 1.0f},  {"trim", -7.5f}};
    for (const auto& [id, value] : values)
        setParam(*p, id, value);
    juce::MemoryBlock state;
    p->getStateInformation(state);

    auto q = makeProcessor();
    q->setStateInformation(state.getData(), int(state.getSize()));
    for (const auto& [id, value] : values)
        EXPECT_NEAR(param(*q, id), value, 1e-5f) << id;

    // A block whose root is not ours is ignored.
    juce::XmlElement foreign("OTHER");
    foreign.setAttribute("rate", 0.1);
    auto* child = foreign.createNewChildElement("PARAM");
    child->setAttribute("id", "rate");
    child->setAttribute("value", 0.1);
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary(foreign, other);
    const auto before = q->apvts.copyState().toXmlString();
    q->setStateInformation(other.getData(), int(other.getSize()));
    q->setStateInformation("nonsense", 8);
    EXPECT_EQ(q->apvts.copyState().toXmlString(), before);
}

} // namespace
