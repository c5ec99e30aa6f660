// The processor around the memory player: where the tempo comes from, bypass that records nothing, programs,
// the published playheads, the saved state with Ombrek's mix-law marker, and an audio thread that allocates
// nothing.
#include "plugins/kestrum/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/pedal/TempoPriming.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using Set = juce::AudioChannelSet;
using kestrum::KestrumAudioProcessor;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<KestrumAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), bool standalone = false, int block = kBlock)
{
    return tolvane::test::pedal_run::makeProcessor<KestrumAudioProcessor>(in, out, standalone, kRate, block);
}

using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::param;
using tolvane::test::pedal_suite::sine;
using tolvane::test::pedal_suite::FixedPlayHead;

std::vector<std::vector<float>> run(KestrumAudioProcessor& p, const std::vector<float>& l, int block = kBlock)
{
    return tolvane::test::pedal_run::run(p, l, l, block);
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

juce::MemoryBlock unmarkedState(const char* mix)
{
    juce::XmlElement root("PARAMS");
    auto* e = root.createNewChildElement("PARAM");
    e->setAttribute("id", "mix");
    if (mix != nullptr)
        e->setAttribute("value", mix);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(root, block);
    return block;
}
} // namespace

TEST(KestrumProcessor, TempoComesFromTheHostOnlyStrictlyInsideItsRange)
{
    const std::vector<float> silence(kBlock, 0.0f);
    for (const auto& [hostBpm, fromHost] : std::vector<std::pair<double, bool>>{{20.0, false}, {300.0, false}, {20.5, true}, {299.0, true}})
    {
        auto p = makeProcessor();
        FixedPlayHead head;
        head.info.setBpm(hostBpm);
        p->setPlayHead(&head);
        setParam(*p, "tempo", 90.0f);
        run(*p, silence);
        EXPECT_EQ(p->readings().hostTempo.load(), fromHost) << hostBpm;
        EXPECT_EQ(p->engine().params.bpm, fromHost ? hostBpm : 90.0) << hostBpm;
        EXPECT_FLOAT_EQ(p->readings().tempo.load(), fromHost ? static_cast<float>(hostBpm) : 90.0f);
        p->setPlayHead(nullptr);
    }
}

TEST(KestrumProcessor, PreparingLeavesTheHostPlayHeadAloneAndTheBlocksAskIt)
{
    auto p = makeProcessor();
    tolvane::test::tempo_priming::expectPreparingLeavesThePlayHeadAlone(*p, kRate, kBlock);
}

TEST(KestrumProcessor, BypassRecordsNothingAndOlderMaterialReplaysAfterwards)
{
    auto p = makeProcessor(Set::mono(), Set::stereo(), true);
    setParam(*p, "mix", 1.0f);
    setParam(*p, "density", 1.0f);
    setParam(*p, "clock", 6.0f);
    setParam(*p, "wear", 0.0f);
    setParam(*p, "reach", 0.1f); // up to two seconds back
    run(*p, sine(440.0, 3.0, 0.4f));
    const int written = p->engine().writePosition();

    setParam(*p, "bypass", 1.0f);
    const auto quiet = sine(220.0, 0.5, 1.5f); // above the limiter's ceiling
    const auto through = run(*p, quiet);
    EXPECT_EQ(through[0], quiet);
    EXPECT_EQ(through[1], quiet);
    EXPECT_EQ(p->engine().writePosition(), written) << "nothing recorded while bypassed";
    EXPECT_EQ(p->readings().flash.load(), 0.0f);
    for (int v = 0; v < KestrumAudioProcessor::kVoices; ++v)
        EXPECT_EQ(p->readings().playheads[static_cast<std::size_t>(v)].load(), -1.0f);

    // Back on with silence in: the fragments replay the sine recorded before the bypass.
    setParam(*p, "bypass", 0.0f);
    const auto out = run(*p, std::vector<float>(48000, 0.0f));
    EXPECT_GT(rms(out[0], 12000, 48000), 0.05);
    int playing = 0;
    for (int v = 0; v < KestrumAudioProcessor::kVoices; ++v)
        if (p->readings().playheads[static_cast<std::size_t>(v)].load() >= 0.0f)
        {
            ++playing;
            EXPECT_LT(p->readings().playheads[static_cast<std::size_t>(v)].load(), 1.0f);
        }
    EXPECT_GT(playing, 0);
    EXPECT_GT(p->readings().reachFill.load(), 0.0f);
    EXPECT_NEAR(p->readings().reachFill.load(), std::floor(0.1f * 20.0f * 48000.0f / 14400.0f) * 14400.0f / 1536008.0f,
                1e-6f);
}

TEST(KestrumProcessor, ProgramsWriteTheirRowAndOutOfRangeChangesNothing)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getNumPrograms(), 10);
    EXPECT_EQ(p->getProgramName(9), "Patina");
    EXPECT_EQ(p->getProgramName(10), "");
    setParam(*p, "tempo", 133.0f);
    p->setCurrentProgram(6);
    EXPECT_EQ(p->getCurrentProgram(), 6);
    EXPECT_EQ(param(*p, "clock"), 4.0f);
    EXPECT_NEAR(param(*p, "density"), 0.8f, 1e-6f);
    EXPECT_NEAR(param(*p, "mix"), 0.275f, 1e-6f);
    EXPECT_EQ(param(*p, "play"), 2.0f);
    EXPECT_EQ(param(*p, "stack"), 1.0f);
    EXPECT_EQ(param(*p, "route"), 2.0f);
    EXPECT_EQ(param(*p, "tempo"), 133.0f);
    for (const int bad : {10, -1})
    {
        p->setCurrentProgram(bad);
        EXPECT_EQ(p->getCurrentProgram(), 6);
        EXPECT_NEAR(param(*p, "density"), 0.8f, 1e-6f);
    }
    // A clock set to 4 is the whole index 4 in the engine.
    run(*p, std::vector<float>(kBlock, 0.0f));
    EXPECT_EQ(p->engine().params.clock, 4);
    EXPECT_EQ(p->engine().params.route, 2);
}

TEST(KestrumProcessor, MonoOutputIsTheEngineLeftSide)
{
    const auto in = sine(330.0, 2.0, 0.4f);
    auto stereo = makeProcessor(Set::stereo(), Set::stereo());
    auto mono = makeProcessor(Set::mono(), Set::mono());
    for (auto* p : {stereo.get(), mono.get()})
    {
        setParam(*p, "mix", 0.8f);
        setParam(*p, "density", 1.0f);
    }
    const auto s = run(*stereo, in);
    const auto m = run(*mono, in);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], s[0]);
}

TEST(KestrumProcessor, ProcessBlockAllocatesNothing)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const auto in = sine(220.0, 4.0, 0.4f);
    for (const int hostBlock : {kBlock, 4 * kBlock})
    {
        auto p = makeProcessor(Set::stereo(), Set::stereo(), true, hostBlock);
        setParam(*p, "density", 1.0f);
        setParam(*p, "clock", 0.0f); // long fragments: all eight voices busy
        setParam(*p, "length", 1.0f);
        setParam(*p, "wear", 1.0f);
        setParam(*p, "route", 2.0f);
        setParam(*p, "mix", 1.0f);
        setParam(*p, "tempo", 240.0f);
        run(*p, in, hostBlock);
        int active = 0;
        for (const auto& v : p->engine().voices())
            active += v.active ? 1 : 0;
        ASSERT_EQ(active, 8);
        juce::AudioBuffer<float> buffer(2, hostBlock);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;
        for (int b = 0; b < 40; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, in.data() + b * hostBlock, hostBlock);
            tolvane::test::AllocationGuard guard;
            p->processBlock(buffer, midi);
            allocations += guard.allocations();
        }
        EXPECT_EQ(allocations, 0u) << "host block " << hostBlock;
    }
}

TEST(KestrumState, SavedStateCarriesTheMarkerAndAnUnmarkedMixIsHalved)
{
    auto p = makeProcessor();
    setParam(*p, "mix", 0.45f);
    setParam(*p, "clock", 9.0f);
    juce::MemoryBlock block;
    p->getStateInformation(block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("mixLawV2"), "2");
    auto q = makeProcessor();
    q->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_FLOAT_EQ(param(*q, "mix"), 0.45f);
    EXPECT_EQ(param(*q, "clock"), 9.0f);

    auto r = makeProcessor();
    const auto old = unmarkedState("0.5");
    r->setStateInformation(old.getData(), static_cast<int>(old.getSize()));
    EXPECT_FLOAT_EQ(param(*r, "mix"), 0.25f);

    auto s = makeProcessor();
    setParam(*s, "mix", 0.7f);
    const auto empty = unmarkedState(nullptr);
    s->setStateInformation(empty.getData(), static_cast<int>(empty.getSize()));
    EXPECT_FLOAT_EQ(param(*s, "mix"), 0.25f);
}
