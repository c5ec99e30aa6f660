// The processor around the pitch drift engine: how choices and magic are read, the factory programs, what a
// bypassed block publishes, the mono fold, the saved state, and an audio thread that allocates nothing.
#include "plugins/prenth/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Set = juce::AudioChannelSet;
using prenth::PrenthAudioProcessor;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<PrenthAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), int block = kBlock)
{
    return tolvane::test::pedal_run::makeProcessor<PrenthAudioProcessor>(in, out, false, kRate, block);
}

using tolvane::test::pedal_suite::param;
using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::sine;

std::vector<std::vector<float>> run(PrenthAudioProcessor& p, const std::vector<float>& l, int block = kBlock)
{
    return tolvane::test::pedal_run::run(p, l, l, block);
}
} // namespace

TEST(PrenthProcessor, ChoicesAreTruncatedAndMagicNeedsMoreThanHalf)
{
    struct Case
    {
        float rawChoice;
        int index;
        float rawMagic;
        bool magic;
    };
    for (const auto& c : std::vector<Case>{{1.9f, 1, 0.5f, false}, {2.0f, 2, 0.51f, true}, {0.99f, 0, 1.0f, true},
                                           {7.0f, 2, 0.0f, false}})
    {
        auto p = makeProcessor();
        for (const char* id : {"range", "secmode", "voice"})
            p->apvts.getRawParameterValue(id)->store(c.rawChoice);
        p->apvts.getRawParameterValue("magic")->store(c.rawMagic);
        run(*p, std::vector<float>(kBlock, 0.0f));
        EXPECT_EQ(p->engine().params().range, c.index) << c.rawChoice;
        EXPECT_EQ(p->engine().params().secmode, c.index) << c.rawChoice;
        EXPECT_EQ(p->engine().params().voice, c.index) << c.rawChoice;
        EXPECT_EQ(p->engine().params().magic, c.magic) << c.rawMagic;
        EXPECT_EQ(p->readings().magic.load(), c.magic) << c.rawMagic;
    }
}

TEST(PrenthProcessor, ProgramsWriteTheirRowAndLeaveMagicAlone)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getName(), "Prenth");
    EXPECT_EQ(p->getTailLengthSeconds(), 10.0);
    EXPECT_EQ(p->getNumPrograms(), 11);
    EXPECT_EQ(p->getProgramName(0), "Prenth");
    EXPECT_EQ(p->getProgramName(10), "Contrail");
    EXPECT_EQ(p->getProgramName(11), "");
    EXPECT_EQ(p->getProgramName(-1), "");

    for (const float magic : {0.0f, 1.0f})
    {
        setParam(*p, "magic", magic);
        p->setCurrentProgram(8); // "Magic Hour"
        EXPECT_EQ(p->getCurrentProgram(), 8);
        EXPECT_NEAR(param(*p, "pitch"), 0.7f, 1e-6f);
        EXPECT_NEAR(param(*p, "warp"), 0.6f, 1e-6f);
        EXPECT_NEAR(param(*p, "mix"), 0.55f, 1e-6f);
        EXPECT_EQ(param(*p, "secmode"), 1.0f);
        EXPECT_EQ(param(*p, "magic"), magic) << "a program never switches magic";
    }
    for (const int bad : {11, -1})
    {
        p->setCurrentProgram(bad);
        EXPECT_EQ(p->getCurrentProgram(), 8);
        EXPECT_NEAR(param(*p, "pitch"), 0.7f, 1e-6f);
    }
    p->setCurrentProgram(6); // "Spiral"
    EXPECT_EQ(param(*p, "range"), 1.0f);
    EXPECT_EQ(param(*p, "secmode"), 2.0f);
    EXPECT_EQ(param(*p, "voice"), 2.0f);
}

TEST(PrenthProcessor, PublishesTheGlidedOffsetsAndBypassZeroesOnlyTheLevel)
{
    auto p = tolvane::test::pedal_run::makeProcessor<PrenthAudioProcessor>(Set::mono(), Set::stereo(), false, kRate, kBlock);
    setParam(*p, "range", 2.0f);
    setParam(*p, "pitch", 1.0f);
    setParam(*p, "secmode", 0.0f);
    setParam(*p, "track", 0.0f);
    setParam(*p, "magic", 1.0f);
    run(*p, sine(220.0, 1.0, 0.5f));
    EXPECT_NEAR(p->readings().centsA.load(), 1200.0f, 0.1f);
    EXPECT_NEAR(p->readings().centsB.load(), 0.0f, 0.1f);
    EXPECT_EQ(p->readings().centsA.load(), p->engine().cents());
    EXPECT_FLOAT_EQ(p->readings().level.load(), std::min(1.0f, 1.8f * p->engine().level()));
    EXPECT_GT(p->readings().level.load(), 0.1f);
    EXPECT_TRUE(p->readings().magic.load());

    const float a = p->readings().centsA.load(), b = p->readings().centsB.load();
    setParam(*p, "bypass", 1.0f);
    setParam(*p, "pitch", 0.0f);
    const auto in = sine(330.0, 0.1, 0.5f);
    const auto out = run(*p, in);
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in) << "a mono input reaches both sides while bypassed";
    EXPECT_EQ(p->readings().level.load(), 0.0f);
    EXPECT_EQ(p->readings().centsA.load(), a);
    EXPECT_EQ(p->readings().centsB.load(), b);
    EXPECT_TRUE(p->readings().magic.load());
}

TEST(PrenthProcessor, AMonoOutputPlaysTheLeftResult)
{
    const auto in = sine(330.0, 1.0, 0.4f);
    auto stereo = makeProcessor(Set::stereo(), Set::stereo());
    auto mono = makeProcessor(Set::mono(), Set::mono());
    for (auto* p : {stereo.get(), mono.get()})
    {
        setParam(*p, "mix", 0.8f);
        setParam(*p, "second", 1.0f);
    }
    const auto s = run(*stereo, in);
    const auto m = run(*mono, in);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], s[0]);
    EXPECT_NE(s[0], s[1]) << "the two sides differ, so taking the left one is a choice";
}

TEST(PrenthState, TheSavedStateIsTheBareTreeAndRoundTrips)
{
    auto p = makeProcessor();
    setParam(*p, "pitch", 0.123f);
    setParam(*p, "mix", 0.9f);
    setParam(*p, "range", 2.0f);
    setParam(*p, "voice", 0.0f);
    setParam(*p, "magic", 1.0f);
    juce::MemoryBlock block;
    p->getStateInformation(block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PARAMS");
    EXPECT_EQ(xml->getNumAttributes(), 0) << "no marker of any kind";

    auto q = makeProcessor();
    q->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    for (const char* id : {"pitch", "second", "track", "warp", "warmth", "mix", "range", "secmode", "voice", "magic", "bypass"})
        EXPECT_EQ(param(*q, id), param(*p, id)) << id;
}

TEST(PrenthProcessor, ProcessBlockAllocatesNothing)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const auto in = sine(220.0, 1.0, 0.5f);
    for (const bool monoOut : {false, true})
    {
        // Prepared for 64, handed 256: the shell renders in prepared-size chunks.
        auto p = makeProcessor(monoOut ? Set::mono() : Set::stereo(), monoOut ? Set::mono() : Set::stereo(), kBlock);
        const int hostBlock = 4 * kBlock;
        juce::AudioBuffer<float> buffer(monoOut ? 1 : 2, hostBlock);
        juce::MidiBuffer midi;
        std::size_t allocations = 0, blocks = 0;
        for (int voice = 0; voice < 3; ++voice)
            for (int range = 0; range < 3; ++range)
                for (int secmode = 0; secmode < 3; ++secmode)
                    for (const float magic : {0.0f, 1.0f})
                    {
                        setParam(*p, "voice", static_cast<float>(voice));
                        setParam(*p, "range", static_cast<float>(range));
                        setParam(*p, "secmode", static_cast<float>(secmode));
                        setParam(*p, "magic", magic);
                        for (int b = 0; b < 4; ++b, ++blocks)
                        {
                            for (int c = 0; c < buffer.getNumChannels(); ++c)
                                buffer.copyFrom(c, 0, in.data() + (blocks % 100) * hostBlock, hostBlock);
                            tolvane::test::AllocationGuard guard;
                            p->processBlock(buffer, midi);
                            allocations += guard.allocations();
                        }
                    }
        EXPECT_EQ(allocations, 0u) << (monoOut ? "mono" : "stereo");
        EXPECT_GT(p->readings().level.load(), 0.0f);
    }
}
