// The processor around the degrading delay: where the tempo comes from, bypass, the mono output, programs,
// the saved state with its mix-law marker, and an audio thread that allocates nothing.
#include "plugins/ombrek/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/pedal/TempoPriming.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace
{
using Set = juce::AudioChannelSet;
using ombrek::OmbrekAudioProcessor;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<OmbrekAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), bool standalone = false, int block = kBlock)
{
    return tolvane::test::pedal_run::makeProcessor<OmbrekAudioProcessor>(in, out, standalone, kRate, block);
}

using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::param;
using tolvane::test::pedal_suite::sine;
using tolvane::test::pedal_suite::FixedPlayHead;
using tolvane::test::pedal_suite::Child;
using tolvane::test::pedal_suite::stateOf;
using tolvane::test::pedal_suite::load;

std::vector<std::vector<float>> run(OmbrekAudioProcessor& p, const std::vector<float>& l, const std::vector<float>& r,
                                    int block = kBlock)
{
    return tolvane::test::pedal_run::run(p, l, r, block);
}
} // namespace

TEST(OmbrekProcessor, TempoComesFromTheHostOnlyStrictlyInsideItsRange)
{
    struct Case
    {
        double hostBpm;
        bool fromHost;
    };
    const std::vector<float> silence(kBlock, 0.0f);
    for (const auto c : {Case{20.0, false}, Case{300.0, false}, Case{20.5, true}, Case{299.0, true}, Case{140.0, true}})
    {
        auto p = makeProcessor();
        FixedPlayHead head;
        head.info.setBpm(c.hostBpm);
        p->setPlayHead(&head);
        setParam(*p, "tempo", 90.0f);
        run(*p, silence, silence);
        EXPECT_EQ(p->readings().hostTempo.load(), c.fromHost) << c.hostBpm;
        EXPECT_EQ(p->engine().params.bpm, c.fromHost ? c.hostBpm : 90.0) << c.hostBpm;
        EXPECT_FLOAT_EQ(p->readings().tempo.load(), c.fromHost ? static_cast<float>(c.hostBpm) : 90.0f);
        p->setPlayHead(nullptr);
    }
    // Without a play head (the stand-alone program) the tapped tempo serves.
    auto p = makeProcessor();
    setParam(*p, "tempo", 120.0f);
    run(*p, silence, silence);
    EXPECT_FALSE(p->readings().hostTempo.load());
    EXPECT_EQ(p->engine().delaySamples(), 24000.0);
}

TEST(OmbrekProcessor, PreparingLeavesTheHostPlayHeadAloneAndTheBlocksAskIt)
{
    auto p = makeProcessor();
    tolvane::test::tempo_priming::expectPreparingLeavesThePlayHeadAlone(*p, kRate, kBlock);
}

TEST(OmbrekProcessor, BypassCopiesMonoToStereoWithoutTheLimiter)
{
    auto p = makeProcessor(Set::mono(), Set::stereo(), true);
    setParam(*p, "bypass", 1.0f);
    const auto in = sine(220.0, 0.2, 1.5f); // above the limiter's ceiling
    const auto out = run(*p, in, in);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in);
    EXPECT_FLOAT_EQ(p->readings().duckGain.load(), 1.0f);
    EXPECT_FLOAT_EQ(p->readings().beatPulse.load(), 0.0f);
}

TEST(OmbrekProcessor, MonoOutputIsTheEngineLeftSide)
{
    // Mono use: the engine gets the input on both sides and only its left result is heard, so a mono output
    // matches the left channel of a stereo run.
    const auto in = sine(330.0, 1.2, 0.4f);
    auto stereo = makeProcessor(Set::stereo(), Set::stereo());
    auto mono = makeProcessor(Set::mono(), Set::mono());
    for (auto* p : {stereo.get(), mono.get()})
    {
        setParam(*p, "mix", 0.8f);
        setParam(*p, "tempo", 200.0f);
    }
    const auto s = run(*stereo, in, in);
    const auto m = run(*mono, in, in);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], s[0]);
    EXPECT_NE(s[0], s[1]) << "the 90-degree network makes two sides";
}

TEST(OmbrekProcessor, ProgramsWriteTheirRowAndOutOfRangeChangesNothing)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getNumPrograms(), 11);
    EXPECT_EQ(p->getProgramName(7), "Glass Rise");
    EXPECT_EQ(p->getProgramName(11), "");
    setParam(*p, "tempo", 133.0f);
    p->setCurrentProgram(7);
    EXPECT_EQ(p->getCurrentProgram(), 7);
    EXPECT_NEAR(param(*p, "wash"), 0.99f, 1.0e-6f);
    EXPECT_NEAR(param(*p, "mix"), 0.275f, 1.0e-6f);
    EXPECT_EQ(param(*p, "shift"), 2.0f);
    EXPECT_EQ(param(*p, "fail"), 2.0f);
    EXPECT_EQ(param(*p, "duck"), 2.0f);
    EXPECT_EQ(param(*p, "tempo"), 133.0f) << "programs leave the tempo alone";

    for (const int bad : {11, -1})
    {
        p->setCurrentProgram(bad);
        EXPECT_EQ(p->getCurrentProgram(), 7);
        EXPECT_NEAR(param(*p, "wash"), 0.99f, 1.0e-6f);
    }

    // "Loose Wire" has mix 0: only the fault-processed dry signal.
    p->setCurrentProgram(1);
    const auto in = sine(200.0, 0.5, 0.3f);
    run(*p, in, in);
    EXPECT_FLOAT_EQ(p->engine().wetGainNow(), 0.0f);
    EXPECT_FLOAT_EQ(p->engine().dryGainNow(), 1.0f);
}

TEST(OmbrekProcessor, ProcessBlockAllocatesNothing)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const auto in = sine(220.0, 0.3, 0.4f);
    FixedPlayHead head;
    head.info.setBpm(133.0);
    for (const Set& out : {Set::stereo(), Set::mono()})
        for (const int hostBlock : {kBlock, 4 * kBlock})
        {
            auto p = makeProcessor(out, out, true);
            p->setPlayHead(&head);
            setParam(*p, "fault", 1.0f);
            setParam(*p, "fail", 2.0f);
            setParam(*p, "mix", 0.8f);
            run(*p, in, in); // settled on the host's tempo
            head.info.setBpm(90.0); // a large change: the taps crossfade
            juce::AudioBuffer<float> buffer(2, hostBlock);
            juce::MidiBuffer midi;
            std::size_t allocations = 0;
            for (int b = 0; b < 40; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom(c, 0, in.data() + b * 64, hostBlock);
                tolvane::test::AllocationGuard guard;
                p->processBlock(buffer, midi);
                allocations += guard.allocations();
            }
            EXPECT_TRUE(p->engine().crossfading() || p->engine().delaySamples() == 32000.0);
            EXPECT_EQ(allocations, 0u) << out.getDescription() << ", host block " << hostBlock;
            head.info.setBpm(133.0);
        }
}

TEST(OmbrekState, SavedStateCarriesTheMarkerAndComesBackUnchanged)
{
    auto p = makeProcessor();
    setParam(*p, "mix", 0.45f);
    setParam(*p, "tempo", 77.0f);
    setParam(*p, "shift", 2.0f);
    juce::MemoryBlock block;
    p->getStateInformation(block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("mixLawV2"), "2");

    auto q = makeProcessor();
    load(*q, block);
    EXPECT_FLOAT_EQ(param(*q, "mix"), 0.45f) << "a marked state is never halved";
    EXPECT_EQ(param(*q, "tempo"), 77.0f);
    EXPECT_EQ(param(*q, "shift"), 2.0f);
}

TEST(OmbrekState, AnUnmarkedStateHasItsMixHalvedOnce)
{
    auto p = makeProcessor();
    load(*p, stateOf({{"mix", "0.9"}, {"tempo", "150"}, {"feed", "0.4"}, {"wash", "0.9"}}));
    EXPECT_FLOAT_EQ(param(*p, "mix"), 0.45f);
    EXPECT_EQ(param(*p, "tempo"), 150.0f) << "only the mix changes";
    EXPECT_FLOAT_EQ(param(*p, "feed"), 0.4f);
    EXPECT_FLOAT_EQ(param(*p, "wash"), 0.9f);

    // Saved back with the marker, then loaded again: still 0.45.
    juce::MemoryBlock block;
    p->getStateInformation(block);
    auto q = makeProcessor();
    load(*q, block);
    EXPECT_FLOAT_EQ(param(*q, "mix"), 0.45f);

    // Any marker value counts as marked.
    for (const char* marker : {"1", "", "yes"})
    {
        auto r = makeProcessor();
        load(*r, stateOf({{"mix", "0.9"}}, marker));
        EXPECT_FLOAT_EQ(param(*r, "mix"), 0.9f) << '"' << marker << '"';
    }

    // An unmarked "mix" without a value reads as the present default, 0.25 (not a silent 0).
    auto s = makeProcessor();
    setParam(*s, "mix", 0.7f);
    load(*s, stateOf({{"mix", nullptr}}));
    EXPECT_FLOAT_EQ(param(*s, "mix"), 0.25f);
}

TEST(OmbrekState, ShortOrForeignBlocksChangeNothing)
{
    auto p = makeProcessor();
    setParam(*p, "mix", 0.33f);
    setParam(*p, "fault", 0.21f);
    auto block = stateOf({{"mix", "0.9"}, {"fault", "0.8"}});

    juce::MemoryBlock eight(block.getData(), 8);
    load(*p, eight);
    auto foreign = block;
    static_cast<char*>(foreign.getData())[0] = 'X';
    load(*p, foreign);
    EXPECT_FLOAT_EQ(param(*p, "mix"), 0.33f);
    EXPECT_FLOAT_EQ(param(*p, "fault"), 0.21f);
}

TEST(OmbrekMixLaw, TableOfMigrations)
{
    // The shared migration on its own: states ("PARAM" id/value) and preset files ("preset" attributes).
    const tolvane::pedal::migrations::MixLaw law;
    struct Case
    {
        const char* marker;
        const char* value; // nullptr: absent
        double expected;
        bool migrated;
    };
    for (const auto c : {Case{nullptr, "0.9", double(0.9f) * 0.5, true}, Case{nullptr, "0.6", double(0.6f) * 0.5, true},
                         Case{nullptr, nullptr, 0.25, true}, Case{nullptr, "junk", 0.0, true},
                         Case{"2", "0.9", 0.9, false}, Case{"0", "0.9", 0.9, false}})
    {
        juce::XmlElement state("PARAMS"), presets("OmbrekUserPresets");
        for (auto* root : {&state, &presets})
            if (c.marker != nullptr)
                root->setAttribute("mixLawV2", c.marker);
        auto* param = state.createNewChildElement("param");
        param->setAttribute("id", "mix");
        auto* other = state.createNewChildElement("PARAM");
        other->setAttribute("id", "Mix");
        other->setAttribute("value", "0.8");
        auto* preset = presets.createNewChildElement("Preset");
        if (c.value != nullptr)
        {
            param->setAttribute("value", c.value);
            preset->setAttribute("mix", c.value);
        }
        EXPECT_EQ(law.halveUnmarked(state), c.migrated);
        EXPECT_EQ(law.halveUnmarkedPresets(presets), c.migrated);
        const double readBack = c.value == nullptr && !c.migrated ? -1.0 : param->getDoubleAttribute("value", -1.0);
        EXPECT_DOUBLE_EQ(readBack, c.expected) << (c.value ? c.value : "(absent)");
        EXPECT_DOUBLE_EQ(preset->getDoubleAttribute("mix", -1.0), c.expected);
        EXPECT_EQ(other->getDoubleAttribute("value"), 0.8) << "ids are matched with case";
        EXPECT_TRUE(state.hasAttribute("mixLawV2"));
    }
}
