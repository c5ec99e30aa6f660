// The processor around the harmonizer: mono and stereo layouts, bypass, programs, the saved state with its
// mix-law marker, and an audio thread that allocates nothing.
#include "plugins/morvask/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using Set = juce::AudioChannelSet;
using morvask::MorvaskAudioProcessor;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<MorvaskAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), bool standalone = false)
{
    return tolvane::test::pedal_run::makeProcessor<MorvaskAudioProcessor>(in, out, standalone, kRate, kBlock);
}

using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::param;


using tolvane::test::pedal_suite::sine;

juce::MemoryBlock stateWithMix(const char* mix, const char* rootTag = "PARAMS", const char* marker = nullptr)
{
    juce::XmlElement root(rootTag);
    if (marker != nullptr)
        root.setAttribute("mixLawV2", marker);
    auto* e = root.createNewChildElement("PARAM");
    e->setAttribute("id", "mix");
    if (mix != nullptr)
        e->setAttribute("value", mix);
    auto* g = root.createNewChildElement("PARAM");
    g->setAttribute("id", "glide");
    g->setAttribute("value", "0.3");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(root, block);
    return block;
}

void load(MorvaskAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}
} // namespace

TEST(MorvaskProcessor, DeclaresItsNameTailAndParameters)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getName(), "Morvask");
    EXPECT_DOUBLE_EQ(p->getTailLengthSeconds(), 0.1);
    EXPECT_EQ(p->getNumPrograms(), 15);
    EXPECT_EQ(param(*p, "interval"), 7.0f);
    EXPECT_EQ(param(*p, "voice"), 1.0f);
    EXPECT_EQ(param(*p, "dir"), 1.0f);
    EXPECT_FLOAT_EQ(param(*p, "mix"), 0.5f);
    // The interval moves in whole semitones.
    setParam(*p, "interval", 4.4f);
    EXPECT_EQ(param(*p, "interval"), 4.0f);
}

TEST(MorvaskProcessor, MonoInputIsHeardAlikeOnBothSidesAndSpreadWidensOnlyTheWet)
{
    const auto in = sine(220.0, 1.0, 0.3f);
    auto p = makeProcessor(Set::mono(), Set::stereo());
    const auto out = tolvane::test::pedal_run::run(*p, in, in, kBlock);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], out[1]);

    auto wide = makeProcessor(Set::mono(), Set::stereo());
    setParam(*wide, "spread", 1.0f);
    const auto spread = tolvane::test::pedal_run::run(*wide, in, in, kBlock);
    double diff = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
        diff = std::max(diff, static_cast<double>(std::abs(spread[0][i] - spread[1][i])));
    EXPECT_GT(diff, 0.01);
}

TEST(MorvaskProcessor, MonoOutputIsTheMeanOfBothSidesAndIgnoresSpread)
{
    const auto in = sine(330.0, 0.5, 0.3f);
    auto plain = makeProcessor(Set::mono(), Set::mono());
    auto spread = makeProcessor(Set::mono(), Set::mono());
    setParam(*spread, "spread", 1.0f);
    const auto a = tolvane::test::pedal_run::run(*plain, in, in, kBlock);
    const auto b = tolvane::test::pedal_run::run(*spread, in, in, kBlock);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(spread->engine().params.spread, 0.0f);

    // Against the engine alone on a mono input: the mean of its two sides.
    tolvane::morvask::MorvaskEngine e;
    e.prepare(kRate, kBlock);
    std::vector<float> l = in, r = in;
    for (std::size_t at = 0; at < in.size(); at += kBlock)
    {
        tolvane::morvask::MorvaskEngine::Params p;
        p.interval = 7;
        p.voiceMode = 1;
        p.dirMode = 1;
        e.setParams(p);
        e.process(l.data() + at, r.data() + at, l.data() + at, r.data() + at, kBlock);
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::abs(a[0][i] - (l[i] + r[i]) * 0.5f)));
    EXPECT_LT(worst, 1.0e-6);
}

TEST(MorvaskProcessor, BypassCopiesTheDrySignal)
{
    const auto in = sine(220.0, 0.2, 0.5f);
    auto p = makeProcessor(Set::mono(), Set::stereo(), true);
    setParam(*p, "bypass", 1.0f);
    const auto out = tolvane::test::pedal_run::run(*p, in, in, kBlock);
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in);
}

TEST(MorvaskProcessor, ProgramsWriteTheirRowAndOutOfRangeChangesNothing)
{
    auto p = makeProcessor();
    p->setCurrentProgram(2);
    EXPECT_EQ(p->getProgramName(2), "Chorus");
    EXPECT_EQ(param(*p, "interval"), 0.0f);
    EXPECT_FLOAT_EQ(param(*p, "detune"), 8.0f);
    EXPECT_EQ(param(*p, "voice"), 2.0f);
    EXPECT_EQ(param(*p, "dir"), 0.0f);
    EXPECT_FLOAT_EQ(param(*p, "spread"), 0.4f);

    p->setCurrentProgram(11);
    EXPECT_EQ(param(*p, "interval"), 12.0f);
    EXPECT_NEAR(param(*p, "detune"), 3.2f, 1.0e-5f);

    p->setCurrentProgram(15);
    EXPECT_EQ(p->getCurrentProgram(), 11);
    EXPECT_EQ(param(*p, "interval"), 12.0f);
    EXPECT_TRUE(p->getProgramName(15).isEmpty());
    EXPECT_EQ(p->getProgramName(14), "Sub Slide");
}

TEST(MorvaskProcessor, ARateOfZeroPreparesAt48k)
{
    MorvaskAudioProcessor p;
    p.prepareToPlay(0.0, 0);
    EXPECT_EQ(p.engine().sampleRate, 48000.0);
    p.prepareToPlay(44100.0, 256);
    EXPECT_EQ(p.engine().sampleRate, 44100.0);
    EXPECT_FLOAT_EQ(p.engine().toneCoeff[1],
                    static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 250.0 / 44100.0)));
}

TEST(MorvaskProcessor, ProcessBlockAllocatesNothing)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const auto in = sine(220.0, 0.3, 0.4f);
    for (const Set& out : {Set::stereo(), Set::mono()})
        for (int voice = 0; voice < 3; ++voice)
            for (int dir = 0; dir < 3; ++dir)
            {
                auto p = makeProcessor(out, out, true);
                setParam(*p, "voice", static_cast<float>(voice));
                setParam(*p, "dir", static_cast<float>(dir));
                setParam(*p, "glide", 0.4f);
                setParam(*p, "spread", 0.6f);
                tolvane::test::pedal_run::run(*p, in, in, kBlock);
                juce::AudioBuffer<float> buffer(2, 4 * kBlock);
                juce::MidiBuffer midi;
                std::size_t allocations = 0;
                for (int b = 0; b < 20; ++b)
                {
                    for (int c = 0; c < 2; ++c)
                        buffer.copyFrom(c, 0, in.data() + b * 64, 4 * kBlock);
                    if (b == 10)
                        setParam(*p, "interval", -5.0f);
                    tolvane::test::AllocationGuard guard;
                    p->processBlock(buffer, midi);
                    allocations += guard.allocations();
                }
                EXPECT_EQ(allocations, 0u) << out.getDescription() << " voice " << voice << " dir " << dir;
            }
}

TEST(MorvaskState, SavedStateCarriesTheMarkerOnOneLine)
{
    auto p = makeProcessor();
    setParam(*p, "mix", 0.7f);
    setParam(*p, "interval", -3.0f);
    juce::MemoryBlock block;
    p->getStateInformation(block);
    ASSERT_GT(block.getSize(), 9u);
    const auto* bytes = static_cast<const char*>(block.getData());
    EXPECT_EQ(juce::String(bytes, 4), "VC2!");
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("mixLawV2"), "2");
    EXPECT_FALSE(juce::String(bytes + 8).containsChar('\n'));

    auto q = makeProcessor();
    load(*q, block);
    EXPECT_FLOAT_EQ(param(*q, "mix"), 0.7f) << "a marked state is never halved";
    EXPECT_EQ(param(*q, "interval"), -3.0f);
}

TEST(MorvaskState, AnUnmarkedStateHasItsMixHalvedOnce)
{
    struct Case
    {
        const char* mix;
        const char* root;
        const char* marker;
        float expected;
    };
    const Case cases[] = {
        {"0.7", "PARAMS", nullptr, 0.35f}, // an older state: halved
        {"0.7", "PARAMS", "2", 0.7f},      // a present one: as stored
        {"0.7", "params", nullptr, 0.35f}, // the root's case does not matter
        {nullptr, "PARAMS", nullptr, 0.0f}, // an absent value counts as 0
        {"0.7", "Other", nullptr, 0.9f},   // another root changes nothing
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        setParam(*p, "mix", 0.9f);
        load(*p, stateWithMix(c.mix, c.root, c.marker));
        EXPECT_FLOAT_EQ(param(*p, "mix"), c.expected) << c.root << " " << (c.mix ? c.mix : "(none)");

        // Saved again and reloaded: nothing halves twice.
        juce::MemoryBlock block;
        p->getStateInformation(block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
        ASSERT_NE(xml, nullptr);
        EXPECT_TRUE(xml->hasAttribute("mixLawV2"));
        auto q = makeProcessor();
        load(*q, block);
        EXPECT_FLOAT_EQ(param(*q, "mix"), c.expected);
    }
}

TEST(MorvaskState, ShortOrForeignBlocksChangeNothing)
{
    auto p = makeProcessor();
    setParam(*p, "mix", 0.6f);
    const char shortBlock[] = "VC2!\x01\x00\x00";
    p->setStateInformation(shortBlock, 8);
    const char garbage[] = "XXXXXXXXXXXXXXXXXXXXXXXX";
    p->setStateInformation(garbage, sizeof(garbage));
    auto block = stateWithMix("0.2");
    static_cast<char*>(block.getData())[8] = '!'; // the text no longer parses
    load(*p, block);
    EXPECT_FLOAT_EQ(param(*p, "mix"), 0.6f);
}

TEST(MorvaskProcessor, TheFaceReadsVoiceZerosGlidingRatioAndUnisonAfterPreparing)
{
    // A slow glide up a fifth: after each chunk the published ratio is the engine's, on its way from 1 to 1.498.
    auto p = makeProcessor();
    setParam(*p, "interval", 7.0f);
    setParam(*p, "glide", 0.5f);
    const auto& shown = p->readings();
    EXPECT_EQ(shown.ratio.load(), 1.0f);
    const auto in = sine(220.0, 0.25, 0.3f);
    tolvane::test::pedal_run::run(*p, in, in, kBlock);
    const float ratio = shown.ratio.load();
    EXPECT_EQ(ratio, p->engine().displayRatio());
    EXPECT_GT(ratio, 1.01f);
    EXPECT_LT(ratio, std::exp2(7.0f / 12.0f) - 0.01f);

    p->prepareToPlay(kRate, kBlock);
    EXPECT_EQ(shown.ratio.load(), 1.0f) << "preparing brings the voices back to unison";
}
