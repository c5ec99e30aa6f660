// Crovant's processor on rendered buffers: slots behind the parameters, MIDI switches and their learning,
// the crossfades, the limiter while bypassed, the learning of the player's level, programs and the audio
// thread's allocations.
#include "plugins/crovant/PluginProcessor.h"
#include "tests/support/AllocationGuard.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
using crovant::CrovantAudioProcessor;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<CrovantAudioProcessor> makeProcessor(bool standalone = false, int block = kBlock)
{
    if (standalone)
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<CrovantAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    p->setRateAndBufferSizeDetails(kRate, block);
    p->prepareToPlay(kRate, block);
    return p;
}

void setPlain(CrovantAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

float raw(const CrovantAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

/** Plays `blocks` blocks of a constant `value` on both channels (with `midi` in the first); returns the last
    block. */
juce::AudioBuffer<float> play(CrovantAudioProcessor& p, float value, int blocks, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer(2, kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, kBlock);
        p.processBlock(buffer, midi);
        midi.clear();
    }
    return buffer;
}

/** A MIDI mapping as plain values. */
struct Map
{
    int type = 0, number = -1, channel = 0;
    bool operator==(const Map&) const = default;
};

Map mapOf(const CrovantAudioProcessor& p, int index)
{
    const auto& m = p.midi.maps[static_cast<std::size_t>(index)];
    return {m.type.load(), m.number.load(), m.channel.load()};
}

void setMap(CrovantAudioProcessor& p, int index, Map m)
{
    p.midi.setMap(index, m.type, m.number, m.channel);
}

juce::MidiBuffer message(const juce::MidiMessage& m)
{
    juce::MidiBuffer midi;
    midi.addEvent(m, 0);
    return midi;
}

TEST(CrovantProcessor, KnobsWriteOnlyTheActiveSlot)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->slotNames[0], "Always On");
    EXPECT_EQ(p->slotNames[1], "Clean Sustain");
    EXPECT_FLOAT_EQ(raw(*p, "sustain"), 0.35f) << "slot A on the knobs";

    setPlain(*p, "ab", 1.0f);
    EXPECT_EQ(p->activeSlot.load(), 1);
    p->flushAsyncUpdate();
    EXPECT_FLOAT_EQ(raw(*p, "sustain"), 0.6f) << "slot B pushed one asynchronous update later";

    setPlain(*p, "sustain", 0.9f);
    setPlain(*p, "ratio", 3.0f);
    EXPECT_FLOAT_EQ(p->slots[1].sustain.load(), 0.9f);
    EXPECT_EQ(p->slots[1].ratio.load(), 3);
    EXPECT_FLOAT_EQ(p->slots[0].sustain.load(), 0.35f);
    EXPECT_EQ(p->slots[0].ratio.load(), 0);

    setPlain(*p, "ab", 0.0f);
    EXPECT_FLOAT_EQ(raw(*p, "sustain"), 0.9f) << "not yet";
    p->flushAsyncUpdate();
    EXPECT_FLOAT_EQ(raw(*p, "sustain"), 0.35f);
    EXPECT_FLOAT_EQ(raw(*p, "ratio"), 0.0f);
    EXPECT_FLOAT_EQ(p->slots[1].sustain.load(), 0.9f) << "pushing A wrote nothing into B";
}

TEST(CrovantProcessor, MidiSwitches)
{
    using M = juce::MidiMessage;
    struct Case
    {
        const char* what;
        Map bypassMap, abMap;
        M message;
        bool bypassedBefore;
        int slotBefore;
        bool bypassedAfter;
        int slotAfter;
    };
    const Map cc64any{1, 64, 0}, pc4ch5{2, 4, 5}, none{};
    const Case cases[] = {
        {"CC 127 engages", cc64any, none, M::controllerEvent(3, 64, 127), true, 0, false, 0},
        {"CC 0 bypasses", cc64any, none, M::controllerEvent(1, 64, 0), false, 0, true, 0},
        {"CC 63 bypasses", cc64any, none, M::controllerEvent(1, 64, 63), false, 0, true, 0},
        {"other controller", cc64any, none, M::controllerEvent(1, 65, 0), false, 0, false, 0},
        {"PC toggles bypass", none, none, M::programChange(1, 4), false, 0, false, 0},
        {"PC on channel 5 toggles the slot", none, pc4ch5, M::programChange(5, 4), false, 0, false, 1},
        {"PC toggles back", none, pc4ch5, M::programChange(5, 4), false, 1, false, 0},
        {"PC on channel 6 is ignored", none, pc4ch5, M::programChange(6, 4), false, 0, false, 0},
        {"CC on the A/B map picks B", none, Map{1, 20, 0}, M::controllerEvent(9, 20, 64), false, 0, false, 1},
        {"CC below 64 picks A", none, Map{1, 20, 0}, M::controllerEvent(9, 20, 10), false, 1, false, 0},
        {"program change is not a control change", cc64any, none, M::programChange(1, 64), false, 0, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = makeProcessor();
        setMap(*p, 0, c.bypassMap);
        setMap(*p, 1, c.abMap);
        setPlain(*p, "bypass", c.bypassedBefore ? 1.0f : 0.0f);
        setPlain(*p, "ab", c.slotBefore != 0 ? 1.0f : 0.0f);
        p->flushAsyncUpdate();
        play(*p, 0.1f, 1, message(c.message));
        EXPECT_EQ(p->bypassed.load(), c.bypassedAfter);
        EXPECT_EQ(p->activeSlot.load(), c.slotAfter);
        p->flushAsyncUpdate();
        EXPECT_EQ(raw(*p, "bypass") > 0.5f, c.bypassedAfter) << "the parameter follows";
        EXPECT_EQ(raw(*p, "ab") > 0.5f, c.slotAfter != 0);
    }
}

TEST(CrovantProcessor, LearnedMessageSwitchesNothingAndLabelsItself)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->mapDescription(0), "");
    p->midi.armLearn(0, false);
    const int version = p->midi.version.load();
    play(*p, 0.1f, 1, message(juce::MidiMessage::controllerEvent(2, 64, 0)));
    EXPECT_FALSE(p->bypassed.load()) << "the learned message itself does not bypass";
    EXPECT_EQ(p->midi.learnTarget.load(), 0);
    EXPECT_EQ(p->midi.version.load(), version + 1);
    EXPECT_EQ(mapOf(*p, 0), (Map{1, 64, 2}));
    EXPECT_EQ(p->mapDescription(0), "CC 64");

    p->midi.armLearn(1, false);
    play(*p, 0.1f, 1, message(juce::MidiMessage::programChange(1, 4)));
    EXPECT_EQ(p->activeSlot.load(), 0);
    EXPECT_EQ(p->mapDescription(1), "PC 5");

    play(*p, 0.1f, 1, message(juce::MidiMessage::controllerEvent(2, 64, 0)));
    EXPECT_TRUE(p->bypassed.load()) << "now the mapping works";
    play(*p, 0.1f, 1, message(juce::MidiMessage::programChange(1, 4)));
    EXPECT_EQ(p->activeSlot.load(), 1);

    p->midi.clearMap(0);
    EXPECT_EQ(mapOf(*p, 0), Map{});
    EXPECT_EQ(p->mapDescription(0), "");
}

TEST(CrovantProcessor, MidiIsReadInABlockWithoutSamples)
{
    auto p = makeProcessor();
    setMap(*p, 0, {1, 7, 0});
    juce::AudioBuffer<float> empty(2, 0);
    auto midi = message(juce::MidiMessage::controllerEvent(1, 7, 0));
    p->processBlock(empty, midi);
    EXPECT_TRUE(p->bypassed.load());
    EXPECT_TRUE(midi.isEmpty()) << "the processor produces no MIDI";
}

TEST(CrovantProcessor, SlotAndBypassCrossfadesAndTheLimiter)
{
    auto p = makeProcessor(true);
    // Slot B squeezes hard; A is the gentle program. A loud input so the limiter has work while engaged.
    p->slots[1].store({1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 3, false});
    play(*p, 0.9f, 300);
    const float onA = play(*p, 0.9f, 1).getSample(0, kBlock - 1);

    setPlain(*p, "ab", 1.0f);
    const auto first = play(*p, 0.9f, 1);
    EXPECT_NEAR(first.getSample(0, 0), onA, 0.05f) << "no jump at the switch";
    play(*p, 0.9f, 14); // 15 blocks: 960 samples
    const float onB = play(*p, 0.9f, 2).getSample(0, kBlock - 1);
    EXPECT_LT(onB, onA * 0.5f);

    // Bypassed by MIDI: a 20 ms fade to the dry input, and the limiter stays out (the dry 1.5 passes).
    setMap(*p, 0, {2, 1, 0});
    const auto hitsBefore = p->limiter.hits();
    play(*p, 1.5f, 1, message(juce::MidiMessage::programChange(1, 1)));
    EXPECT_TRUE(p->bypassed.load());
    const auto dry = play(*p, 1.5f, 16);
    EXPECT_FLOAT_EQ(dry.getSample(0, kBlock - 1), 1.5f);
    EXPECT_FLOAT_EQ(dry.getSample(1, kBlock - 1), 1.5f);
    EXPECT_EQ(p->limiter.hits(), hitsBefore);
}

TEST(CrovantProcessor, MonoInputFeedsBothEngines)
{
    auto p = std::make_unique<CrovantAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(p->setBusesLayout(layout));
    p->prepareToPlay(kRate, kBlock);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < 100; ++b)
    {
        juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 0.3f, kBlock);
        buffer.clear(1, 0, kBlock);
        p->processBlock(buffer, midi);
    }
    EXPECT_GT(buffer.getSample(1, kBlock - 1), 0.1f);
    EXPECT_FLOAT_EQ(buffer.getSample(0, kBlock - 1), buffer.getSample(1, kBlock - 1));
}

TEST(CrovantProcessor, LearnsThePlayersLevel)
{
    auto p = makeProcessor();
    p->toggleLearning();
    EXPECT_EQ(p->learnState.load(), 1);
    const float peak = std::pow(10.0f, -20.0f / 20.0f);
    play(*p, peak, 48000 * 4 / kBlock);
    EXPECT_NEAR(p->readings().learnProgress.load(), 0.5f, 0.02f);
    play(*p, peak, 48000 * 4 / kBlock + 2);
    EXPECT_EQ(p->learnState.load(), 2);
    EXPECT_NEAR(p->learnedCandidateDb.load(), -20.0f, 1e-3f);

    p->flushAsyncUpdate();
    EXPECT_EQ(p->learnState.load(), 0);
    EXPECT_FLOAT_EQ(p->refDb.load(), p->learnedCandidateDb.load());
    EXPECT_TRUE(p->refLearned.load());
    EXPECT_GT(p->learnedAtMs.load(), 0);

    play(*p, peak, 1);
    EXPECT_NEAR(p->engine().engines[1].detector().threshold, crovant::thresholdDb(-20.0f, 0.6f), 1e-3f)
        << "both engines follow";
    EXPECT_NEAR(p->engine().engines[0].detector().threshold, crovant::thresholdDb(-20.0f, 0.35f), 1e-3f);

    // A second press while listening cancels.
    p->toggleLearning();
    p->toggleLearning();
    EXPECT_EQ(p->learnState.load(), 0);
    EXPECT_EQ(p->learnCommand.load(), 2);
    play(*p, peak, 1);
    EXPECT_EQ(p->engine().engines[0].captureWanted, 0);
}

TEST(CrovantProcessor, ProgramsLandInTheActiveSlot)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getNumPrograms(), 10);
    EXPECT_EQ(p->getProgramName(7), "Limiter");
    EXPECT_EQ(p->getProgramName(10), "");
    setPlain(*p, "ab", 1.0f);
    p->flushAsyncUpdate();
    p->setCurrentProgram(7);
    EXPECT_EQ(p->slotNames[1], "Limiter");
    EXPECT_EQ(p->slots[1].ratio.load(), 3);
    EXPECT_FLOAT_EQ(raw(*p, "attack"), 0.1f);
    EXPECT_EQ(p->slotNames[0], "Always On");
    p->setCurrentProgram(12);
    EXPECT_EQ(p->getCurrentProgram(), 7);

    const auto s = p->currentSetting();
    EXPECT_FLOAT_EQ(s.sustain, 0.4f);
    EXPECT_EQ(s.ratio, 3);
    EXPECT_TRUE(s.autoMakeup);
}

TEST(CrovantProcessor, ParametersReadAsTheFaceWritesThem)
{
    auto p = makeProcessor();
    const struct
    {
        const char* id;
        float normalised;
        const char* text;
    } cases[] = {
        {"ab", 0.0f, "A"},         {"ab", 1.0f, "B"},           {"sustain", 0.35f, "35"}, {"attack", 0.0f, "0.1 ms"},
        {"attack", 1.0f, "50 ms"}, {"release", 0.0f, "30 ms"},  {"blend", 0.45f, "45%"},  {"tone", 0.5f, "0"},
        {"tone", 1.0f, "+6.0"},    {"level", 0.0f, "-18.0 dB"}, {"level", 0.5f, "0 dB"},  {"ratio", 1.0f, "LIM"},
        {"auto", 1.0f, "On"},
    };
    for (const auto& c : cases)
    {
        auto* parameter = p->apvts.getParameter(c.id);
        ASSERT_NE(parameter, nullptr) << c.id;
        EXPECT_EQ(parameter->getText(c.normalised, 1024), c.text) << c.id << " at " << c.normalised;
    }
    // A host asking for a short text still gets the whole letter.
    EXPECT_EQ(p->apvts.getParameter("ab")->getText(1.0f, 1), "B");
    EXPECT_EQ(p->apvts.getParameter("ab")->getCurrentValueAsText(), "A");
}

TEST(CrovantProcessor, ProcessBlockAllocatesNothing)
{
    // MIDI switching both ways, crossfades, a learning in progress, a setting change (a replay of a full
    // history) and a block four times the prepared size.
    auto p = makeProcessor(true);
    setMap(*p, 0, {1, 64, 0});
    setMap(*p, 1, {2, 0, 0});
    p->toggleLearning();
    play(*p, 0.3f, 48000 * 16 / kBlock); // fill the 15 s history (and learn a level on the way)
    p->flushAsyncUpdate();
    play(*p, 0.3f, 30);
    p->toggleLearning(); // listening again during the guarded blocks

    juce::AudioBuffer<float> big(2, kBlock * 4);
    juce::MidiBuffer midi;
    midi.ensureSize(256);
    std::size_t allocations = 0;
    for (int round = 0; round < 8; ++round)
    {
        p->slots[0].sustain.store(0.2f + 0.1f * static_cast<float>(round));
        midi.clear();
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, round % 2 == 0 ? 0 : 127), 0);
        midi.addEvent(juce::MidiMessage::programChange(1, 0), 3);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(big.getWritePointer(c), 0.3f, big.getNumSamples());
        {
            tolvane::test::AllocationGuard guard;
            p->processBlock(big, midi);
            allocations += guard.allocations();
        }
        p->flushAsyncUpdate();
        play(*p, 0.3f, 30);
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GE(p->engine().engines[0].replays(), 8);
}

} // namespace
