// The processor around the reverse answer: bypass, the mono output, programs, the saved state with its
// mix-law marker, and an audio thread that allocates nothing in any mode.
#include "plugins/lindrow/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using Set = juce::AudioChannelSet;
using lindrow::LindrowAudioProcessor;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<LindrowAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), bool standalone = false, int block = kBlock)
{
    return tolvane::test::pedal_run::makeProcessor<LindrowAudioProcessor>(in, out, standalone, kRate, block);
}

using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::param;
using tolvane::test::pedal_suite::Child;
using tolvane::test::pedal_suite::stateOf;
using tolvane::test::pedal_suite::load;

std::vector<std::vector<float>> run(LindrowAudioProcessor& p, const std::vector<float>& l, const std::vector<float>& r,
                                    int block = kBlock)
{
    return tolvane::test::pedal_run::run(p, l, r, block);
}

/** Bursts of a sine with silences between them, so phrases end and are answered. */
std::vector<float> phrases(double seconds, float amplitude)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const bool playing = (i / 24000) % 2 == 0;
        x[i] = playing ? amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 330.0 * double(i) / kRate))
                       : 0.0f;
    }
    return x;
}
} // namespace

TEST(LindrowProcessor, ShellFacts)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getName(), "Lindrow");
    EXPECT_DOUBLE_EQ(p->getTailLengthSeconds(), 8.0);
    EXPECT_EQ(p->getNumPrograms(), 10);
    EXPECT_EQ(p->getProgramName(0), "Botta e Risposta");
    EXPECT_EQ(p->getProgramName(10), "");
    EXPECT_EQ(p->apvts.getParameterRange("mix").interval, 0.0005f);
    EXPECT_EQ(p->apvts.getParameterRange("listen").interval, 0.001f);
}

TEST(LindrowProcessor, BlockParametersReachTheEngine)
{
    auto p = makeProcessor();
    setParam(*p, "listen", 0.2f);
    setParam(*p, "mix", 0.6f);
    setParam(*p, "mode", 1.0f);
    setParam(*p, "speed", 2.0f);
    setParam(*p, "tail", 1.0f);
    setParam(*p, "echo", 2.0f);
    const std::vector<float> silence(kBlock, 0.0f);
    run(*p, silence, silence);
    const auto& e = p->engine().params;
    EXPECT_FLOAT_EQ(e.listen, 0.2f);
    EXPECT_FLOAT_EQ(e.mix, 0.6f);
    EXPECT_EQ(e.mode, 1);
    EXPECT_EQ(e.speed, 2);
    EXPECT_EQ(e.tail, 1);
    EXPECT_EQ(e.echo, 2);
    EXPECT_EQ(p->readings().mode.load(), 1.0f);
}

TEST(LindrowProcessor, BypassCopiesMonoToStereoWithoutTheLimiter)
{
    auto p = makeProcessor(Set::mono(), Set::stereo(), true);
    setParam(*p, "bypass", 1.0f);
    const auto in = phrases(0.4, 1.5f); // above the limiter's ceiling
    const auto out = run(*p, in, in);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in);
}

TEST(LindrowProcessor, MonoOutputIsTheEngineLeftSide)
{
    const auto in = phrases(2.0, 0.4f);
    auto stereo = makeProcessor(Set::stereo(), Set::stereo());
    auto mono = makeProcessor(Set::mono(), Set::mono());
    for (auto* p : {stereo.get(), mono.get()})
    {
        setParam(*p, "mix", 0.8f);
        setParam(*p, "space", 0.7f);
    }
    const auto s = run(*stereo, in, in);
    const auto m = run(*mono, in, in);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], s[0]);
    EXPECT_NE(s[0], s[1]) << "the tank's two lines make two sides";
}

TEST(LindrowProcessor, ProgramsSetTheKnobsAndLeaveEverythingElse)
{
    auto p = makeProcessor();
    setParam(*p, "mode", 1.0f);
    setParam(*p, "speed", 1.0f);
    setParam(*p, "tail", 1.0f);
    setParam(*p, "echo", 2.0f);
    setParam(*p, "bypass", 1.0f);
    p->setCurrentProgram(7);
    EXPECT_EQ(p->getCurrentProgram(), 7);
    const std::pair<const char*, float> knobs[] = {{"listen", 0.4f}, {"answer", 0.8f}, {"swell", 0.9f},
                                                   {"space", 0.6f},  {"duck", 0.55f},  {"mix", 0.3f}};
    for (const auto& [id, value] : knobs)
        EXPECT_NEAR(param(*p, id), value, 1e-6f) << id;
    EXPECT_EQ(param(*p, "mode"), 1.0f);
    EXPECT_EQ(param(*p, "speed"), 1.0f);
    EXPECT_EQ(param(*p, "tail"), 1.0f);
    EXPECT_EQ(param(*p, "echo"), 2.0f);
    EXPECT_EQ(param(*p, "bypass"), 1.0f);

    p->setCurrentProgram(10);
    EXPECT_EQ(p->getCurrentProgram(), 7);
    EXPECT_NEAR(param(*p, "answer"), 0.8f, 1e-6f);
}

TEST(LindrowProcessor, ProcessBlockAllocatesNothing)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const auto in = phrases(1.0, 0.4f);
    struct Setting
    {
        float mode, tail, echo;
    };
    const Setting settings[] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 2}, {1, 0, 0}, {1, 1, 2}};
    for (const auto& s : settings)
        for (const Set& out : {Set::stereo(), Set::mono()})
            for (const int hostBlock : {kBlock, 4 * kBlock})
            {
                auto p = makeProcessor(out, out, true);
                setParam(*p, "mode", s.mode);
                setParam(*p, "tail", s.tail);
                setParam(*p, "echo", s.echo);
                setParam(*p, "mix", 0.8f);
                run(*p, in, in); // phrases answered, voices playing
                juce::AudioBuffer<float> buffer(2, hostBlock);
                juce::MidiBuffer midi;
                std::size_t allocations = 0;
                for (int b = 0; b < 60; ++b)
                {
                    for (int c = 0; c < 2; ++c)
                        buffer.copyFrom(c, 0, in.data() + b * hostBlock, hostBlock);
                    tolvane::test::AllocationGuard guard;
                    p->processBlock(buffer, midi);
                    allocations += guard.allocations();
                }
                EXPECT_EQ(allocations, 0u) << "mode " << s.mode << " tail " << s.tail << " echo " << s.echo << ", "
                                           << out.getDescription() << ", host block " << hostBlock;
            }
}

TEST(LindrowState, SavedStateCarriesTheMarkerAndComesBackUnchanged)
{
    auto p = makeProcessor();
    setParam(*p, "mix", 0.45f);
    setParam(*p, "echo", 2.0f);
    setParam(*p, "mode", 1.0f);
    juce::MemoryBlock block;
    p->getStateInformation(block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("mixLawV2"), "2");

    auto q = makeProcessor();
    load(*q, block);
    EXPECT_FLOAT_EQ(param(*q, "mix"), 0.45f);
    EXPECT_EQ(param(*q, "echo"), 2.0f);
    EXPECT_EQ(param(*q, "mode"), 1.0f);
}

TEST(LindrowState, AnUnmarkedStateHasItsMixHalvedOnce)
{
    auto p = makeProcessor();
    load(*p, stateOf({{"mix", "0.5"}, {"answer", "0.9"}, {"speed", "2"}}));
    EXPECT_FLOAT_EQ(param(*p, "mix"), 0.25f);
    EXPECT_FLOAT_EQ(param(*p, "answer"), 0.9f) << "only the mix changes";
    EXPECT_EQ(param(*p, "speed"), 2.0f);

    juce::MemoryBlock block;
    p->getStateInformation(block);
    auto q = makeProcessor();
    load(*q, block);
    EXPECT_FLOAT_EQ(param(*q, "mix"), 0.25f) << "halved once";

    for (const char* marker : {"2", "", "0"})
    {
        auto r = makeProcessor();
        load(*r, stateOf({{"mix", "0.5"}}, marker));
        EXPECT_FLOAT_EQ(param(*r, "mix"), 0.5f) << '"' << marker << '"';
    }

    // An unmarked "mix" entry without a value loads as 0.
    auto s = makeProcessor();
    setParam(*s, "mix", 0.7f);
    load(*s, stateOf({{"mix", nullptr}}));
    EXPECT_FLOAT_EQ(param(*s, "mix"), 0.0f);
}

TEST(LindrowState, ShortOrForeignBlocksChangeNothing)
{
    auto p = makeProcessor();
    setParam(*p, "mix", 0.33f);
    auto block = stateOf({{"mix", "0.9"}});
    load(*p, juce::MemoryBlock(block.getData(), 8));
    auto foreign = block;
    static_cast<char*>(foreign.getData())[0] = 'X';
    load(*p, foreign);
    juce::XmlElement other("OTHER");
    juce::MemoryBlock otherBlock;
    juce::AudioProcessor::copyXmlToBinary(other, otherBlock);
    load(*p, otherBlock);
    EXPECT_FLOAT_EQ(param(*p, "mix"), 0.33f);
}
