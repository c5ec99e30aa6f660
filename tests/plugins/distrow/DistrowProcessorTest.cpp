// Distrow's processor as a host drives it: programs, the preset trim's ramp, the saved state with its "tight"
// migration, and a block path that allocates nothing in any setting.
#include "plugins/distrow/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using distrow::DistrowAudioProcessor;
using Set = juce::AudioChannelSet;
namespace run = tolvane::test::pedal_run;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<DistrowAudioProcessor> makeProcessor(const Set& out = Set::stereo())
{
    return run::makeProcessor<DistrowAudioProcessor>(out, out, false, kRate, kBlock);
}

using tolvane::test::pedal_suite::param;

using tolvane::test::pedal_suite::sine;

TEST(DistrowProcessor, ProgramsWriteTheirRowsAndOutOfRangeChangesNothing)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getNumPrograms(), 11);
    EXPECT_EQ(p->getProgramName(10), "Sludge");
    EXPECT_EQ(p->getProgramName(11), "");
    p->setCurrentProgram(8); // "Edge Of Clean"
    EXPECT_EQ(param(*p, "pad"), 1.0f);
    EXPECT_EQ(param(*p, "gate"), 0.0f);
    EXPECT_NEAR(param(*p, "tight"), 0.1f, 1e-6f);
    EXPECT_NEAR(param(*p, "trim"), 1.7f, 1e-5f);
    for (const int outside : {11, -1})
    {
        p->setCurrentProgram(outside);
        EXPECT_EQ(p->getCurrentProgram(), 8);
        EXPECT_NEAR(param(*p, "trim"), 1.7f, 1e-5f);
    }
}

TEST(DistrowProcessor, TheTrimRampsOverTwentyMillisecondsAndPrepareJumps)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->trimGain(), 1.0f);
    const auto in = sine(220.0, 0.1, 0.2f);
    run::setParam(p->apvts, "trim", -12.0f);
    run::run(*p, std::vector<float>(in.begin(), in.begin() + 480), std::vector<float>(in.begin(), in.begin() + 480),
             kBlock);
    const float target = std::pow(10.0f, -0.6f);
    EXPECT_EQ(p->trimTarget(), target);
    // 480 of the ramp's 960 samples: halfway. (The last block of 32 is padded to 64 by the run.)
    EXPECT_GT(p->trimGain(), target);
    EXPECT_LT(p->trimGain(), 1.0f);
    run::run(*p, in, in, kBlock);
    EXPECT_EQ(p->trimGain(), target);

    // Rendered: a steady sound at -12 dB is the same sound at 0 dB times 10^-0.6 (the trim comes after it all).
    auto flat = makeProcessor();
    auto quiet = makeProcessor();
    run::setParam(quiet->apvts, "trim", -12.0f);
    quiet->prepareToPlay(kRate, kBlock);
    EXPECT_EQ(quiet->trimGain(), target) << "prepareToPlay takes the trim without a ramp";
    const auto a = run::run(*flat, in, in, kBlock);
    const auto b = run::run(*quiet, in, in, kBlock);
    double worst = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<double>(a[0][i]) * target - b[0][i]));
    EXPECT_LT(worst, 1e-6);
}

juce::MemoryBlock stateWithout(const char* id)
{
    auto p = makeProcessor();
    run::setParam(p->apvts, "tight", 0.6f);
    run::setParam(p->apvts, "fuzz", 0.9f);
    juce::MemoryBlock block;
    p->getStateInformation(block);
    if (id == nullptr)
        return block;
    auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), int(block.getSize()));
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute("id") == id)
        {
            xml->removeChildElement(child, true);
            break;
        }
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary(*xml, older);
    return older;
}

TEST(DistrowProcessor, AStateWithoutTightLoadsItOffAndARoundTripKeepsEverything)
{
    struct Case
    {
        const char* label;
        const char* removed;
        float tight;
    };
    for (const Case& c : {Case{"round trip", nullptr, 0.6f}, Case{"written before tight", "tight", 0.0f},
                          Case{"without another entry", "tone", 0.6f}})
    {
        const auto block = stateWithout(c.removed);
        auto q = makeProcessor();
        q->setStateInformation(block.getData(), int(block.getSize()));
        EXPECT_NEAR(param(*q, "tight"), c.tight, 1e-6f) << c.label;
        EXPECT_NEAR(param(*q, "fuzz"), 0.9f, 1e-6f) << c.label;
    }
}

TEST(DistrowProcessor, ProcessBlockAllocatesNothingInAnySetting)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const auto in = sine(110.0, 0.1, 0.4f);
    for (const Set& out : {Set::stereo(), Set::mono()})
    {
        auto p = run::makeProcessor<DistrowAudioProcessor>(out, out, true, kRate, kBlock);
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;
        for (int diode = 0; diode < 3; ++diode)
            for (int ghost = 0; ghost < 3; ++ghost)
                for (int gate = 0; gate < 3; ++gate)
                {
                    run::setParam(p->apvts, "diode", float(diode));
                    run::setParam(p->apvts, "ghost", float(ghost));
                    run::setParam(p->apvts, "gate", float(gate));
                    run::setParam(p->apvts, "trim", float(gate * 3 - 3));
                    for (int b = 0; b < 8; ++b)
                    {
                        for (int c = 0; c < 2; ++c)
                            buffer.copyFrom(c, 0, in.data() + std::size_t(b) * kBlock, kBlock);
                        tolvane::test::AllocationGuard guard;
                        p->processBlock(buffer, midi);
                        allocations += guard.allocations();
                    }
                }
        EXPECT_EQ(allocations, 0u) << (out == Set::mono() ? "mono" : "stereo");
        EXPECT_EQ(p->engine().refusedDesigns, 0u);
    }
}

} // namespace
