// Pondrel's processor on rendered blocks: parameters and programs into the slots, the MIDI switches through
// processBlock, the learn flow, the saved state and an audio thread that allocates nothing.
#include "plugins/pondrel/PluginProcessor.h"
#include "tests/plugins/pondrel/CraftedCapture.h"
#include "tests/support/AllocationGuard.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace
{
using pondrel::Param;
using pondrel::PondrelAudioProcessor;

constexpr int kBlock = 64;
constexpr double kRate = 48000.0;

std::unique_ptr<PondrelAudioProcessor> makePondrel(bool standalone = false, double rate = kRate)
{
    if (standalone)
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<PondrelAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    p->setRateAndBufferSizeDetails(rate, kBlock);
    p->prepareToPlay(rate, kBlock);
    return p;
}

float param(const PondrelAudioProcessor& p, Param which)
{
    return p.rawValue(which).load();
}

void setParam(PondrelAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

/** The slot's curve. */
pondrel::Curve slot(const PondrelAudioProcessor& p, int index)
{
    return p.pair.slots[static_cast<std::size_t>(index)].load();
}

std::array<float, pondrel::kBands> paramBands(const PondrelAudioProcessor& p)
{
    return p.currentCurve().bands;
}

/** One block of `n` samples of noise (stereo), with `midi`. */
void play(PondrelAudioProcessor& p, juce::MidiBuffer& midi, int n = kBlock, float amplitude = 0.25f, unsigned seed = 1)
{
    static std::mt19937 random(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    juce::AudioBuffer<float> buffer(2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample(c, i, dist(random));
    p.processBlock(buffer, midi);
}

void play(PondrelAudioProcessor& p, int n = kBlock)
{
    juce::MidiBuffer none;
    play(p, none, n);
}

// ---------------------------------------------------------------------------------------------------------------
// Parameters, programs and slots

TEST(PondrelProcessor, AFreshPedalShowsRhythmInAAndLeadInB)
{
    auto p = makePondrel();
    EXPECT_EQ(p->getName(), "Pondrel");
    EXPECT_TRUE(p->acceptsMidi());
    EXPECT_EQ(p->getTailLengthSeconds(), 0.0);
    EXPECT_EQ(p->getNumPrograms(), 14);
    EXPECT_EQ(p->getProgramName(13), "Vocals");
    EXPECT_EQ(paramBands(*p), (std::array<float, 7>{0, -1, -2, -1, 0, 1, 0}));
    EXPECT_EQ(param(*p, Param::level), 0.0f);
    EXPECT_EQ(param(*p, Param::match), 1.0f);
    EXPECT_EQ(p->slotName(0), "Rhythm");

    setParam(*p, "ab", 1.0f);
    EXPECT_EQ(p->activeSlot(), 1);
    p->flushUpdate();
    EXPECT_EQ(paramBands(*p), (std::array<float, 7>{-3, -1, 2, 4, 3, 1, -1}));
    EXPECT_EQ(param(*p, Param::level), 3.0f);
    EXPECT_EQ(p->slotName(1), "Lead");
    EXPECT_EQ(p->apvts.getParameter("ab")->getCurrentValueAsText(), "B");
}

TEST(PondrelProcessor, ValueTextsReadInDecibels)
{
    auto p = makePondrel();
    auto* band = p->apvts.getParameter("band3");
    struct Case
    {
        float value;
        const char* text;
    };
    for (const Case c : {Case{0.0f, "0 dB"}, Case{0.1f, "0.1 dB"}, Case{-12.0f, "-12.0 dB"}, Case{0.04f, "0 dB"},
                         Case{3.0f, "3.0 dB"}, Case{-2.5f, "-2.5 dB"}})
        EXPECT_EQ(band->getText(band->convertTo0to1(c.value), 0), c.text) << c.value;
    EXPECT_EQ(band->getLabel(), "dB");
}

TEST(PondrelProcessor, ProgramsAndSliderMovesReachOnlyTheActiveSlot)
{
    auto p = makePondrel();
    // Moving band 3 with A active changes A only; B shows its own, and A comes back with the move.
    setParam(*p, "band3", 5.0f);
    EXPECT_EQ(slot(*p, 0).bands[2], 5.0f);
    EXPECT_EQ(slot(*p, 1).bands[2], 2.0f);
    setParam(*p, "ab", 1.0f);
    p->flushUpdate();
    EXPECT_EQ(param(*p, Param::band3), 2.0f);
    setParam(*p, "ab", 0.0f);
    p->flushUpdate();
    EXPECT_EQ(param(*p, Param::band3), 5.0f);

    // "ab" to the slot already active asks for nothing.
    setParam(*p, "ab", 0.0f);
    EXPECT_FALSE(p->pair.pushPending.load());

    // Program 5 with B active: "Clean Boost" into B only, named.
    setParam(*p, "ab", 1.0f);
    p->flushUpdate();
    const pondrel::Curve a = slot(*p, 0);
    p->setCurrentProgram(5);
    EXPECT_EQ(p->getCurrentProgram(), 5);
    EXPECT_EQ(slot(*p, 1).bands, (std::array<float, 7>{}));
    EXPECT_EQ(slot(*p, 1).level, 6.0f);
    EXPECT_TRUE(slot(*p, 1).match);
    EXPECT_EQ(p->slotName(1), "Clean Boost");
    EXPECT_EQ(param(*p, Param::level), 6.0f);
    EXPECT_EQ(slot(*p, 0).bands, a.bands);
    EXPECT_EQ(p->slotName(0), "Rhythm");
    for (const int outside : {14, -1})
    {
        p->setCurrentProgram(outside);
        EXPECT_EQ(p->getCurrentProgram(), 5);
        EXPECT_EQ(slot(*p, 1).level, 6.0f);
    }

    // Copy B to A while B is active: A takes B's curve and name, the parameters stay.
    p->copySlot(1, 0);
    EXPECT_EQ(slot(*p, 0).level, 6.0f);
    EXPECT_EQ(p->slotName(0), "Clean Boost");
    EXPECT_EQ(param(*p, Param::level), 6.0f);
    // Copy A to B with A active: the parameters stay A's, B is overwritten.
    setParam(*p, "ab", 0.0f);
    p->flushUpdate();
    setParam(*p, "band1", -7.0f);
    p->copySlot(0, 1);
    EXPECT_EQ(slot(*p, 1).bands[0], -7.0f);
    EXPECT_EQ(param(*p, Param::band1), -7.0f);
}

// ---------------------------------------------------------------------------------------------------------------
// MIDI switches

TEST(PondrelProcessor, MidiSwitchesAreTaughtByExampleAndWorkFromTheNextBlock)
{
    using juce::MidiMessage;
    struct Step
    {
        const char* what;
        std::vector<MidiMessage> messages;
        int bypassType, bypassNumber, bypassChannel; // the bypass map to set first (type -1: leave it)
        int learn;                                   // switch to arm first (-1 none)
        bool bypassedAfter;
        int slotAfter;
    };
    const std::vector<Step> steps{
        {"CC 64 value 0 on ch 1 bypasses", {MidiMessage::controllerEvent(1, 64, 0)}, 1, 64, 1, -1, true, 0},
        {"127 restores", {MidiMessage::controllerEvent(1, 64, 127)}, -1, 0, 0, -1, false, 0},
        {"channel 2 is ignored", {MidiMessage::controllerEvent(2, 64, 0)}, -1, 0, 0, -1, false, 0},
        {"channel 0 takes any", {MidiMessage::controllerEvent(2, 64, 0)}, 1, 64, 0, -1, true, 0},
        {"a program change of that number is no control change",
         {MidiMessage::programChange(2, 64)},
         -1,
         0,
         0,
         -1,
         true,
         0},
        {"notes and bends are ignored",
         {MidiMessage::noteOn(1, 64, 1.0f), MidiMessage::pitchWheel(1, 0)},
         -1,
         0,
         0,
         -1,
         true,
         0},
        {"learning takes PC 5 on ch 3 and switches nothing", {MidiMessage::programChange(3, 5)}, -1, 0, 0, 1, true, 0},
        {"the taught PC toggles", {MidiMessage::programChange(3, 5)}, -1, 0, 0, -1, true, 1},
        {"it ignores channel 4", {MidiMessage::programChange(4, 5)}, -1, 0, 0, -1, true, 1},
        {"learn and use in one block",
         {MidiMessage::programChange(3, 5), MidiMessage::programChange(3, 5)},
         -1,
         0,
         0,
         1,
         true,
         0},
    };

    auto p = makePondrel();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.bypassType >= 0)
            p->switches.setMap(0, step.bypassType, step.bypassNumber, step.bypassChannel);
        if (step.learn >= 0)
            p->armMidiLearn(step.learn, false);
        const int version = p->switches.version.load();
        juce::MidiBuffer midi;
        for (const auto& message : step.messages)
            midi.addEvent(message, 0);
        play(*p, midi);
        EXPECT_TRUE(midi.isEmpty());
        EXPECT_EQ(p->isBypassed(), step.bypassedAfter);
        EXPECT_EQ(p->activeSlot(), step.slotAfter);
        if (step.learn >= 0)
        {
            EXPECT_EQ(p->switches.learnTarget.load(), 0);
            EXPECT_EQ(p->switches.version.load(), version + 1);
            EXPECT_EQ(p->switches.maps[1].type.load(), 2);
            EXPECT_EQ(p->switches.maps[1].number.load(), 5);
            EXPECT_EQ(p->switches.maps[1].channel.load(), 3);
        }
        // The audio path switched at once; the parameters follow after the update.
        p->flushUpdate();
        EXPECT_EQ(param(*p, Param::bypass) > 0.5f, step.bypassedAfter);
        EXPECT_EQ(param(*p, Param::ab) > 0.5f, step.slotAfter == 1);
    }

    EXPECT_EQ(p->mapDescription(1), "PC 6");
    p->switches.setMap(1, 2, 0, 0);
    EXPECT_EQ(p->mapDescription(1), "PC 1");
    EXPECT_EQ(p->mapDescription(0), "CC 64");
    const int version = p->switches.version.load();
    p->clearMidiMap(0);
    EXPECT_EQ(p->mapDescription(0), "");
    EXPECT_EQ(p->switches.version.load(), version + 1);
    p->armMidiLearn(0, false);
    EXPECT_EQ(p->switches.learnTarget.load(), 1);
    p->armMidiLearn(0, true);
    EXPECT_EQ(p->switches.learnTarget.load(), 0);
}

TEST(PondrelProcessor, AMidiSwitchReachesTheParametersThroughTheMessageLoop)
{
    auto p = makePondrel();
    p->switches.setMap(1, 1, 20, 0);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(7, 20, 100), 0);
    play(*p, midi);
    EXPECT_EQ(p->activeSlot(), 1);
    // The audio thread posted nothing; the pair's timer runs the update.
    for (int i = 0; i < 50 && param(*p, Param::ab) < 0.5f; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(param(*p, Param::ab), 1.0f);
    EXPECT_EQ(param(*p, Param::level), 3.0f);
}

// ---------------------------------------------------------------------------------------------------------------
// Audio

TEST(PondrelProcessor, BypassAndTheFlatProgramRampToTheDryInputAndBypassIsNotLimited)
{
    for (const bool bypass : {true, false})
    {
        SCOPED_TRACE(bypass ? "bypass" : "Flat");
        auto p = makePondrel(true);
        if (bypass)
            setParam(*p, "bypass", 1.0f);
        else
            p->setCurrentProgram(0);
        // Loud, well above the limiter's ceiling when bypassed; quieter for the limited Flat program.
        const float amplitude = bypass ? 2.0f : 0.5f;
        juce::MidiBuffer midi;
        std::mt19937 random(3);
        std::uniform_real_distribution<float> dist(-amplitude, amplitude);
        int exactBlocks = 0;
        for (int b = 0; b < 200; ++b)
        {
            juce::AudioBuffer<float> in(2, kBlock);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    in.setSample(c, i, dist(random));
            juce::AudioBuffer<float> buffer;
            buffer.makeCopyOf(in);
            p->processBlock(buffer, midi);
            // Within the ramp time (75 steps of 32 samples) and two samples more, the output is the input.
            if (b * kBlock < 75 * 32 + kBlock)
                continue;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    ASSERT_EQ(buffer.getSample(c, i), in.getSample(c, i)) << b;
            ++exactBlocks;
        }
        EXPECT_GT(exactBlocks, 100);
        EXPECT_EQ(p->limiter.hits(), 0);
    }
}

TEST(PondrelProcessor, MonoInStereoOutGivesTwoEqualChannelsAndARateOfZeroPlaysAt48k)
{
    PondrelAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(p.setBusesLayout(layout));
    p.prepareToPlay(0.0, kBlock);
    EXPECT_EQ(p.engineRate(), 48000.0);
    EXPECT_EQ(p.engine().rampSteps, 75);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 512; ++i)
        buffer.setSample(0, i, std::sin(i * 0.05f) * 0.3f);
    buffer.clear(1, 0, 512);
    p.processBlock(buffer, midi);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(buffer.getSample(0, i), buffer.getSample(1, i));
    EXPECT_GT(buffer.getMagnitude(0, 0, 512), 0.05f);
}

TEST(PondrelProcessor, EveryProgramPlaysAtLowRates)
{
    for (const double rate : {8000.0, 11025.0, 22050.0})
        for (int program = 0; program < 14; ++program)
        {
            auto p = makePondrel(false, rate);
            p->setCurrentProgram(program);
            p->flushUpdate();
            // Two seconds of noise, the last half second measured.
            const int blocks = static_cast<int>(2.0 * rate / kBlock);
            const int measured = static_cast<int>(0.5 * rate / kBlock);
            std::mt19937 random(7);
            std::uniform_real_distribution<float> dist(-0.25f, 0.25f);
            juce::AudioBuffer<float> buffer(2, kBlock);
            juce::MidiBuffer midi;
            double inSum = 0.0, outSum = 0.0;
            bool finite = true;
            for (int b = 0; b < blocks; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        buffer.setSample(c, i, dist(random));
                const bool counted = b >= blocks - measured;
                if (counted)
                    for (int i = 0; i < kBlock; ++i)
                        inSum += double(buffer.getSample(0, i)) * buffer.getSample(0, i);
                p->processBlock(buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        finite = finite && std::isfinite(buffer.getSample(c, i));
                if (counted)
                    for (int i = 0; i < kBlock; ++i)
                        outSum += double(buffer.getSample(0, i)) * buffer.getSample(0, i);
            }
            EXPECT_TRUE(finite) << rate << " Hz, program " << program;
            // The bands move the level by some decibels, never to silence or to the limiter's ceiling.
            const double db = 10.0 * std::log10(std::max(outSum, 1e-30) / inSum);
            EXPECT_GT(db, -12.0) << rate << " Hz, program " << program;
            EXPECT_LT(db, 12.0) << rate << " Hz, program " << program;
        }
}

TEST(PondrelProcessor, TheAudioThreadAllocatesNothing)
{
    auto p = makePondrel();
    p->switches.setMap(0, 1, 64, 0);
    p->switches.setMap(1, 2, 3, 0);
    juce::AudioBuffer<float> buffer(2, 4 * kBlock);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.ensureSize(1024);
    play(*p); // the first block designs
    tolvane::test::AllocationGuard guard;
    for (int b = 0; b < 40; ++b)
    {
        // A re-design (the slot changes), a ramp, MIDI events and blocks four times the prepared size.
        p->pair.slots[0].bands[b % 7].store(static_cast<float>(b % 5) - 2.0f);
        midi.clear();
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, b % 2 == 0 ? 0 : 127), 0);
        midi.addEvent(juce::MidiMessage::programChange(1, 3), 1);
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 2);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(0, i, std::sin(float(i + b) * 0.1f));
        p->processBlock(buffer, midi);
    }
    EXPECT_EQ(guard.allocations(), 0u);
}

// ---------------------------------------------------------------------------------------------------------------
// Learning

/** Starts a capture of `stage`, lets a block apply it, writes a crafted finished capture and hands it over. */
void learnCrafted(PondrelAudioProcessor& p, int stage, const std::array<double, pondrel::kBands>& levels)
{
    juce::MidiBuffer midi;
    p.startCapture(stage);
    juce::AudioBuffer<float> silence(2, kBlock);
    silence.clear();
    p.processBlock(silence, midi);
    ASSERT_TRUE(p.meterForTest(0).capturing.load());
    p.meterForTest(0).capturing.store(false);
    pondrel::test::craftCapture(p.meterForTest(0), levels);
    p.meterForTest(0).done.store(true);
    p.processBlock(silence, midi);
    EXPECT_TRUE(p.analysisPending.load());
    p.flushUpdate();
}

TEST(PondrelProcessor, LearningTwoGuitarsWritesTheMatchIntoTheActiveSlot)
{
    auto p = makePondrel();
    setParam(*p, "level", 2.5f);
    setParam(*p, "match", 0.0f);
    learnCrafted(*p, 1, pondrel::test::kEvenGuitar);
    EXPECT_TRUE(p->hasRef.load());
    EXPECT_EQ(p->learnStage.load(), 0);
    EXPECT_EQ(p->learnStatus.load(), 1);
    EXPECT_GT(p->learnStatusTime.load(), 0);

    learnCrafted(*p, 2, pondrel::test::kMidGuitar);
    EXPECT_EQ(p->learnStatus.load(), 2);
    const auto bands = slot(*p, 0).bands;
    for (int k = 0; k < pondrel::kBands; ++k)
    {
        EXPECT_FLOAT_EQ(bands[static_cast<std::size_t>(k)], k == 3 ? -2.6f : 0.4f);
        EXPECT_FLOAT_EQ(param(*p, pondrel::kSlotParams[static_cast<std::size_t>(k)]),
                        bands[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(p->slotName(0), "Learned");
    EXPECT_EQ(slot(*p, 0).level, 2.5f);
    EXPECT_FALSE(slot(*p, 0).match);
    EXPECT_EQ(p->slotName(1), "Lead");
}

TEST(PondrelProcessor, CancelKeepsTheReferenceAndACaptureFinishedAfterACancelIsDropped)
{
    auto p = makePondrel();
    learnCrafted(*p, 1, pondrel::test::kEvenGuitar);
    const float ref3 = p->ref[3].load();

    // A guitar-2 capture finishes on the audio thread, but the player cancelled before the update ran.
    juce::MidiBuffer midi;
    p->startCapture(2);
    juce::AudioBuffer<float> silence(2, kBlock);
    silence.clear();
    p->processBlock(silence, midi);
    p->meterForTest(0).capturing.store(false);
    pondrel::test::craftCapture(p->meterForTest(0), pondrel::test::kMidGuitar);
    p->meterForTest(0).done.store(true);
    p->processBlock(silence, midi);
    p->cancelCapture();
    const auto before = slot(*p, 0).bands;
    p->flushUpdate();
    EXPECT_EQ(slot(*p, 0).bands, before);
    EXPECT_EQ(p->slotName(0), "Rhythm");
    EXPECT_TRUE(p->hasRef.load());
    EXPECT_EQ(p->ref[3].load(), ref3);
    EXPECT_EQ(p->learnStatus.load(), 1);

    p->forgetReference();
    EXPECT_FALSE(p->hasRef.load());
    EXPECT_EQ(p->ref[3].load(), 0.0f);
}

TEST(PondrelProcessor, CapturesRestartedFromAnotherThreadDuringPlaybackNeverMixOldSums)
{
    auto p = makePondrel();
    std::atomic<bool> stop{false};
    std::thread face(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                if (i % 3 == 2)
                    p->cancelCapture();
                else
                    p->startCapture(1);
                std::this_thread::yield();
            }
        });
    for (int b = 0; b < 3000; ++b)
        play(*p);
    stop.store(true);
    face.join();

    // A clean capture from here counts exactly the blocks it heard.
    p->cancelCapture();
    play(*p);
    p->startCapture(1);
    int blocks = 0;
    while (!p->meterForTest(0).captureFinished() && blocks < 10000)
    {
        play(*p);
        ++blocks;
    }
    EXPECT_EQ(p->meterForTest(0).captureCount, static_cast<std::int64_t>(blocks) * kBlock);
    EXPECT_EQ(p->meterForTest(0).captureCount, static_cast<std::int64_t>(4 * kRate));
    p->flushUpdate();
    EXPECT_TRUE(p->hasRef.load());
    for (const auto& r : p->ref)
        EXPECT_TRUE(std::isfinite(r.load()));
}

// ---------------------------------------------------------------------------------------------------------------
// Saved state

juce::MemoryBlock saved(PondrelAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

/** A block holding `xml` in the saved-state container. */
juce::MemoryBlock container(const juce::String& xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(xml.getNumBytesAsUTF8()) + 1);
    out.write(xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte(0);
    out.flush();
    return block;
}

TEST(PondrelState, ARoundTripRestoresSlotsNamesReferenceMapsAndSwitches)
{
    auto a = makePondrel();
    setParam(*a, "band2", 4.4f);
    learnCrafted(*a, 1, pondrel::test::kMidGuitar);
    a->switches.setMap(0, 1, 64, 1);
    a->switches.setMap(1, 2, 7, 0);
    setParam(*a, "ab", 1.0f);
    a->flushUpdate();
    a->setCurrentProgram(9);
    setParam(*a, "level", -1.5f);
    setParam(*a, "bypass", 1.0f);
    const juce::MemoryBlock block = saved(*a);

    // The text: the tree's parameters, then the "PONDREL" element with its four children in order.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    auto* extra = xml->getChildByName("PONDREL");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(xml->getChildElement(xml->getNumChildElements() - 1), extra);
    EXPECT_EQ(extra->getChildElement(0)->getTagName(), "slotA");
    EXPECT_EQ(extra->getChildElement(3)->getTagName(), "midi");
    EXPECT_EQ(extra->getChildElement(1)->getStringAttribute("name"), "Tame the Fizz");

    auto b = makePondrel();
    const int version = b->switches.version.load();
    b->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(b->activeSlot(), 1);
    EXPECT_TRUE(b->isBypassed());
    for (int s = 0; s < 2; ++s)
    {
        EXPECT_EQ(slot(*b, s).bands, slot(*a, s).bands);
        EXPECT_EQ(slot(*b, s).level, slot(*a, s).level);
        EXPECT_EQ(slot(*b, s).match, slot(*a, s).match);
        EXPECT_EQ(b->slotName(s), a->slotName(s));
    }
    EXPECT_EQ(slot(*b, 1).level, -1.5f);
    EXPECT_EQ(slot(*b, 0).bands[1], 4.4f);
    EXPECT_TRUE(b->hasRef.load());
    for (std::size_t k = 0; k < 7; ++k)
        EXPECT_EQ(b->ref[k].load(), a->ref[k].load());
    EXPECT_EQ(b->mapDescription(0), "CC 64");
    EXPECT_EQ(b->switches.maps[0].channel.load(), 1);
    EXPECT_EQ(b->mapDescription(1), "PC 8");
    EXPECT_GT(b->switches.version.load(), version);
    EXPECT_EQ(b->currentCurve().bands, slot(*b, 1).bands);
    EXPECT_EQ(param(*b, Param::level), -1.5f);
    // The extra element never entered the tree.
    EXPECT_FALSE(b->apvts.state.getChildWithName("PONDREL").isValid());
}

TEST(PondrelState, PartialForeignAndOtherCaseBlocks)
{
    auto p = makePondrel();
    p->switches.setMap(0, 1, 11, 0);
    p->pair.names[1] = "Mine";

    // Lower-case root, "ab" = 1, no "midi", slot B without "match" and "name": B takes its values with level
    // match on and an empty name, the maps stay, the version still rises.
    const int version = p->switches.version.load();
    const juce::String partial =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <params><PARAM id=\"ab\" value=\"1.0\"/>"
        "<PARAM id=\"band1\" value=\"2.0\"/><PONDREL><slotB band1=\"-4\" level=\"1.5\"/></PONDREL></params>";
    juce::MemoryBlock block = container(partial);
    p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(p->activeSlot(), 1);
    EXPECT_EQ(slot(*p, 1).bands[0], -4.0f);
    EXPECT_EQ(slot(*p, 1).level, 1.5f);
    EXPECT_TRUE(slot(*p, 1).match);
    EXPECT_EQ(p->slotName(1), "");
    EXPECT_EQ(param(*p, Param::band1), -4.0f);
    EXPECT_EQ(p->mapDescription(0), "CC 11");
    EXPECT_EQ(p->switches.version.load(), version + 1);

    // Only "PARAMS": the values land in the slot "ab" makes active; the rest stays.
    const juce::String bare = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PARAM id=\"ab\" value=\"0\"/>"
                              "<PARAM id=\"band5\" value=\"-3.0\"/></PARAMS>";
    block = container(bare);
    p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(p->activeSlot(), 0);
    EXPECT_EQ(slot(*p, 0).bands[4], -3.0f);
    EXPECT_EQ(param(*p, Param::band5), -3.0f);
    EXPECT_EQ(slot(*p, 1).bands[0], -4.0f);
    EXPECT_EQ(p->mapDescription(0), "CC 11");

    // Maps no MIDI message could have taught read as none, field by field: a program number at INT_MAX is
    // never described as its overflowing successor.
    block = container("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PONDREL><midi bypass_type=\"2\" "
                      "bypass_number=\"2147483647\" bypass_channel=\"99\" ab_type=\"-3\" ab_number=\"5\" "
                      "ab_channel=\"16\"/></PONDREL></PARAMS>");
    p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(p->mapDescription(0), "PC 0");
    EXPECT_EQ(p->switches.maps[0].channel.load(), 0);
    EXPECT_EQ(p->mapDescription(1), "");
    EXPECT_EQ(p->switches.maps[1].channel.load(), 16);

    // A foreign root changes nothing.
    const juce::MemoryBlock before = saved(*p);
    block = container("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OTHER><PARAM id=\"ab\" value=\"1\"/>"
                      "<PONDREL><slotA band1=\"9\"/></PONDREL></OTHER>");
    p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    EXPECT_EQ(saved(*p), before);
}

} // namespace
