// Plenwick's processor: the roar sample as the processor keeps it and as the saved state carries it, the factory
// programs, the layouts, the mono fold, the bypass, and an audio thread that allocates nothing.
#include "pedal/state/StateCodec.h"
#include "plugins/plenwick/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using plenwick::PlenwickAudioProcessor;
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<PlenwickAudioProcessor> makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo())
{
    auto p = tolvane::test::pedal_run::makeProcessor<PlenwickAudioProcessor>(in, out, false, kRate, kBlock);
    EXPECT_EQ(p->getBusesLayout().getMainInputChannelSet(), in);
    EXPECT_EQ(p->getBusesLayout().getMainOutputChannelSet(), out);
    return p;
}

using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::param;


std::vector<float> sine(double hz, double rate, int length, float level)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return x;
}

/** A player busy enough to engage the crowd: a 220 Hz tone with a fresh attack every half second. */
std::vector<float> playing(double seconds)
{
    std::vector<float> x(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        x[i] = (std::fmod(t, 0.5) < 0.03 ? 0.12f : 0.02f) *
               static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * t));
    }
    return x;
}

/** Runs `in` on every input channel in blocks; returns the output channels. */
std::vector<std::vector<float>> run(PlenwickAudioProcessor& p, const std::vector<float>& in)
{
    const int ins = p.getTotalNumInputChannels(), outs = p.getTotalNumOutputChannels();
    const int channels = std::max(ins, outs);
    std::vector<std::vector<float>> out(static_cast<size_t>(outs), std::vector<float>(in.size()));
    juce::AudioBuffer<float> buffer(channels, kBlock);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < in.size(); start += kBlock)
    {
        const int n = static_cast<int>(std::min<size_t>(kBlock, in.size() - start));
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        for (int c = 0; c < ins; ++c)
            buffer.copyFrom(c, 0, in.data() + start, n);
        p.processBlock(buffer, midi);
        for (size_t c = 0; c < out.size(); ++c)
            std::copy_n(buffer.getReadPointer(static_cast<int>(c)), n, out[c].begin() + static_cast<long>(start));
    }
    return out;
}

float peakOf(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max(peak, std::abs(v));
    return peak;
}

juce::MemoryBlock stateOf(PlenwickAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

/** The state's root element, read back from its block. */
std::unique_ptr<juce::XmlElement> rootOf(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

/** A state block of `p` whose root carries `roarSample` (and the name "hostile"). */
juce::MemoryBlock stateWithRoarText(PlenwickAudioProcessor& p, const juce::String& roarSample)
{
    auto root = rootOf(stateOf(p));
    root->setAttribute("roarSample", roarSample);
    root->setAttribute("roarName", "hostile");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*root, block);
    return block;
}

TEST(PlenwickProcessor, ALongFileKeepsItsFirstSixSecondsAt24kHz)
{
    auto p = makeProcessor();
    const auto tenSeconds = sine(440.0, 44100.0, 441000, 0.25f);
    p->adoptRoarBuffer(tenSeconds.data(), static_cast<int>(tenSeconds.size()), 44100.0, "ten seconds");
    ASSERT_TRUE(p->hasRoarSample());
    // 6 s of 44.1 kHz is 264600 samples, which become 144000 at 24 kHz, brought to a peak of 0.891.
    EXPECT_EQ(p->roarSample().size(), 144000u);
    EXPECT_NEAR(peakOf(p->roarSample()), 0.891f, 1e-5f);
    EXPECT_EQ(p->roarName(), "ten seconds");
    EXPECT_EQ(p->engine().views.roar.data, p->roarSample().data());
    EXPECT_EQ(p->engine().views.roar.length, 144000);

    // A recording of infinities and NaNs among its samples is adopted with them as 0.
    auto broken = sine(300.0, 48000.0, 48000, 0.5f);
    broken[10] = std::numeric_limits<float>::quiet_NaN();
    broken[11] = std::numeric_limits<float>::infinity();
    p->adoptRoarBuffer(broken.data(), static_cast<int>(broken.size()), 48000.0, "broken");
    ASSERT_TRUE(p->hasRoarSample());
    for (const float v : p->roarSample())
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(peakOf(p->roarSample()), 0.891f, 1e-5f);

    // Eight samples are too few: the sample is cleared, and the state no longer carries one.
    p->adoptRoarBuffer(broken.data(), 8, 48000.0, "short");
    EXPECT_FALSE(p->hasRoarSample());
    EXPECT_TRUE(p->roarName().isEmpty());
    EXPECT_EQ(p->engine().views.roar.data, nullptr);
    EXPECT_FALSE(rootOf(stateOf(*p))->hasAttribute("roarSample"));
}

TEST(PlenwickProcessor, TheStateCarriesTheRoarSampleIn16BitsAndItsName)
{
    auto p = makeProcessor();
    const auto rain = sine(180.0, 24000.0, 30000, 0.6f);
    p->adoptRoarBuffer(rain.data(), static_cast<int>(rain.size()), 24000.0, "Rain On A Tin Roof");
    setParam(*p, "feedback", 0.4f);
    const auto block = stateOf(*p);
    const auto root = rootOf(block);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->getStringAttribute("roarSample").isNotEmpty());
    EXPECT_EQ(root->getStringAttribute("roarName"), "Rain On A Tin Roof");

    auto q = makeProcessor();
    q->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_NEAR(param(*q, "feedback"), 0.4f, 1e-6f);
    ASSERT_TRUE(q->hasRoarSample());
    EXPECT_EQ(q->roarName(), "Rain On A Tin Roof");
    ASSERT_EQ(q->roarSample().size(), p->roarSample().size());
    double worst = 0.0;
    for (size_t i = 0; i < q->roarSample().size(); ++i)
        worst = std::max(worst, std::abs(static_cast<double>(q->roarSample()[i]) - p->roarSample()[i]));
    EXPECT_LT(worst, 2.0 / 32767.0); // one step of 16 bits, plus the renormalisation
    EXPECT_GT(worst, 0.0);           // it did go through 16 bits
    EXPECT_NEAR(peakOf(q->roarSample()), 0.891f, 1e-5f);

    // The restored state is written again as it came.
    EXPECT_EQ(rootOf(stateOf(*q))->getStringAttribute("roarName"), "Rain On A Tin Roof");
}

TEST(PlenwickProcessor, ADamagedOrEmptyRoarStateClearsTheSample)
{
    auto donor = makeProcessor();
    const auto rain = sine(180.0, 24000.0, 30000, 0.6f);
    donor->adoptRoarBuffer(rain.data(), 9, 24000.0, "nine");
    const auto nine = rootOf(stateOf(*donor))->getStringAttribute("roarSample");
    ASSERT_TRUE(nine.isNotEmpty());

    // Text that is not zlib; eight samples; a count of bytes the text cannot hold; base64 damage; empty.
    juce::MemoryBlock eightBytes(16, true);
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream zlib(packed, 9);
        zlib.write(eightBytes.getData(), eightBytes.getSize());
    }
    const juce::String notZlib = juce::MemoryBlock("plain text, not a stream", 24).toBase64Encoding();
    const juce::String eight = packed.getMemoryBlock().toBase64Encoding();
    const juce::String hugeClaim = "4000000000." + nine.fromFirstOccurrenceOf(".", false, false);
    for (const juce::String& text : {notZlib, eight, hugeClaim, juce::String("12.!!!!"), juce::String()})
    {
        SCOPED_TRACE(text.substring(0, 24).toStdString());
        auto p = makeProcessor();
        p->adoptRoarBuffer(rain.data(), static_cast<int>(rain.size()), 24000.0, "held");
        const auto block = stateWithRoarText(*p, text);
        p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_FALSE(p->hasRoarSample());
        EXPECT_TRUE(p->roarName().isEmpty());
        EXPECT_EQ(p->engine().views.roar.data, nullptr);
        EXPECT_FALSE(rootOf(stateOf(*p))->hasAttribute("roarSample"));
    }

    // Nine samples are enough.
    auto p = makeProcessor();
    const auto block = stateWithRoarText(*p, nine);
    p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_TRUE(p->hasRoarSample());
    EXPECT_EQ(p->roarName(), "hostile");
}

TEST(PlenwickProcessor, ARoarStateInflatesToSixSecondsAtMost)
{
    // Ten seconds of 16-bit samples at 24 kHz, packed: the restore keeps the first 144000.
    std::vector<float> long10(240000, 0.25f);
    long10[0] = 0.5f;
    const auto text = plenwick::encodeRoarState(long10);
    const auto decoded = plenwick::decodeRoarState(text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), static_cast<size_t>(plenwick::kRoarStateBytes / 2));

    auto p = makeProcessor();
    const auto block = stateWithRoarText(*p, text);
    p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_TRUE(p->hasRoarSample());
    EXPECT_EQ(p->roarSample().size(), 144000u);
}

TEST(PlenwickProcessor, ProgramsSetTheCrowdKnobsAndLeaveTheFeedback)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getNumPrograms(), 8);
    EXPECT_EQ(p->getName(), "Plenwick");
    EXPECT_EQ(p->getTailLengthSeconds(), 8.0);
    EXPECT_EQ(p->getProgramName(7), "Unplugged");
    EXPECT_EQ(p->getProgramName(8), "");
    setParam(*p, "feedback", 0.33f);
    p->setCurrentProgram(3);
    EXPECT_EQ(p->getCurrentProgram(), 3);
    EXPECT_NEAR(param(*p, "adulation"), 0.5f, 1e-6f);
    EXPECT_EQ(param(*p, "heckle"), 1.0f);
    EXPECT_NEAR(param(*p, "encore"), 0.25f, 1e-6f);
    EXPECT_NEAR(param(*p, "feedback"), 0.33f, 1e-6f);
    for (const int outside : {8, -1})
    {
        p->setCurrentProgram(outside);
        EXPECT_EQ(p->getCurrentProgram(), 3);
        EXPECT_EQ(param(*p, "heckle"), 1.0f);
    }
}

TEST(PlenwickProcessor, LayoutsMonoFoldAndBypass)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(Set::stereo());
    layout.outputBuses.add(Set::mono());
    PlenwickAudioProcessor probe;
    EXPECT_FALSE(probe.checkBusesLayoutSupported(layout));
    layout.inputBuses.set(0, Set::mono());
    EXPECT_TRUE(probe.checkBusesLayoutSupported(layout));
    layout.outputBuses.set(0, Set::stereo());
    EXPECT_TRUE(probe.checkBusesLayoutSupported(layout));

    // A mono output is the half-level sum of what the stereo pedal makes from the same input.
    const auto in = playing(3.0);
    auto stereo = makeProcessor(Set::mono(), Set::stereo());
    auto mono = makeProcessor(Set::mono(), Set::mono());
    for (auto* p : {stereo.get(), mono.get()})
        setParam(*p, "feedback", 0.5f);
    const auto wide = run(*stereo, in);
    const auto narrow = run(*mono, in);
    double worst = 0.0, energy = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double sum = 0.5 * (static_cast<double>(wide[0][i]) + wide[1][i]);
        worst = std::max(worst, std::abs(narrow[0][i] - sum));
        energy += std::abs(wide[0][i] - wide[1][i]);
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(energy, 1.0); // the two sides do differ, so the fold is not a copy of one

    // Bypassed from the start: the dry input passes, and no crowd answers.
    auto off = makeProcessor();
    setParam(*off, "bypass", 1.0f);
    const auto dry = run(*off, in);
    double apart = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
        apart = std::max({apart, std::abs(static_cast<double>(dry[0][i]) - in[i]),
                          std::abs(static_cast<double>(dry[1][i]) - in[i])});
    EXPECT_LT(apart, 1e-6);
    EXPECT_EQ(off->engine().phraseCount(), 0);
}

TEST(PlenwickProcessor, TheBlockAllocatesNothingWithTheCrowdAndTheRoarRunning)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const auto in = playing(4.0);
    const auto roar = sine(150.0, 24000.0, 48000, 0.5f);
    for (const Set& out : {Set::stereo(), Set::mono()})
    {
        auto p = makeProcessor(Set::mono(), out);
        p->adoptRoarBuffer(roar.data(), static_cast<int>(roar.size()), 24000.0, "roar");
        setParam(*p, "feedback", 1.0f);
        setParam(*p, "adulation", 0.9f);
        setParam(*p, "heckle", 0.8f);
        const int channels = std::max(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, kBlock);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;
        for (size_t start = 0; start + kBlock <= in.size(); start += kBlock)
        {
            buffer.clear();
            buffer.copyFrom(0, 0, in.data() + start, kBlock);
            tolvane::test::AllocationGuard guard;
            p->processBlock(buffer, midi);
            allocations += guard.allocations();
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_GT(p->readings().crowdLevel.load(), 0.0f); // the crowd did run
        EXPECT_GT(p->engine().roarEnergy(), 0.0f);
    }
}

} // namespace
