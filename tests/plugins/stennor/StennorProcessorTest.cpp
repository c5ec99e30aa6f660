// Stennor's processor on rendered buffers: mute, routing, the bell, saved state, the parameter dump and the
// guards against bad input.
#include "StennorHarness.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/TestData.h"
#include "tuner/Tunings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace
{
using stennor::StennorAudioProcessor;
using namespace stennor::test;

constexpr double kRate = 48000.0;
constexpr int kBellSamples = 43200; // 0.9 s at 48 kHz

/** The first and one past the last non-zero sample; both 0 when all are zero. */
struct Span
{
    std::size_t begin = 0, end = 0;
};

Span nonZeroSpan (const std::vector<float>& x)
{
    Span span;
    bool found = false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
        {
            if (!found)
                span.begin = i;
            found = true;
            span.end = i + 1;
        }
    return span;
}

std::vector<int> trackerStrings(const StennorAudioProcessor& p)
{
    std::vector<int> notes;
    for (int i = 0; i < p.tracker.stringCount.load(); ++i)
        notes.push_back (p.tracker.strings[(std::size_t) i].load());
    return notes;
}

juce::MemoryBlock stateOf(StennorAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock wrap (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

struct ScopedEnvironment
{
    ScopedEnvironment (const char* nameToSet, const std::string& value) : name (nameToSet)
    {
        ::setenv (name, value.c_str(), 1);
    }
    ~ScopedEnvironment() { ::unsetenv (name); }
    const char* name;
};

TEST(StennorAudioProcessor, AFreshInstanceIsMutedAndSilentWhileTheTrackerListens)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getName(), "Stennor");
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getProgramName (0), "Default");
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p->hasEditor());

    struct Default
    {
        const char* id;
        float value;
    };
    for (const auto& d : { Default { "mute", 1 }, Default { "mode", 0 }, Default { "tuning", 0 },
                           Default { "bassdown", 0 }, Default { "a4", 440 }, Default { "ding", 1 } })
        EXPECT_EQ (p->apvts.getRawParameterValue (d.id)->load(), d.value) << d.id;
    EXPECT_EQ (p->apvts.getParameter ("tuning")->getNumSteps(), 25);
    EXPECT_EQ (p->apvts.getParameter ("tuning")->getText (p->apvts.getParameter ("tuning")->convertTo0to1 (3), 64),
               juce::String::fromUTF8 ("C♯ Standard"));

    // A string 10 cents sharp: tracked, never locked, so no bell either.
    const auto out = render (*p, sine (noteHz (45.1), kRate, 0.5));
    EXPECT_EQ (nonZeroSpan (out.left).end, 0u) << "a sound came out of a muted tuner";
    EXPECT_EQ (nonZeroSpan (out.right).end, 0u);
    const auto reading = p->tracker.snapshot();
    ASSERT_TRUE (reading.valid);
    EXPECT_EQ (reading.target, 45);
    EXPECT_EQ (reading.string, 5);
}

TEST(StennorAudioProcessor, TheMuteRampsWithAFiveMillisecondTimeConstantAndEndsInExactZeros)
{
    auto p = makeProcessor();
    const std::vector<float> level (4800, 0.5f); // 100 ms of a steady level shows the gain sample by sample

    setParameter (*p, "mute", 0);
    auto up = render (*p, level);
    EXPECT_NEAR (up.left[239] / 0.5f, 1.0f - std::exp (-1.0f), 0.005f); // after 5 ms
    EXPECT_NEAR (up.left[479] / 0.5f, 1.0f - std::exp (-2.0f), 0.005f); // after 10 ms
    for (std::size_t i = 1; i < up.left.size(); ++i)
        ASSERT_GE (up.left[i], up.left[i - 1]) << i;
    EXPECT_EQ (up.left, up.right);
    // Settled, the guitar passes untouched.
    const auto tone = sine (220.0, kRate, 0.05);
    EXPECT_EQ (render (*p, tone).left, tone);

    setParameter (*p, "mute", 1);
    auto down = render (*p, level);
    EXPECT_NEAR (down.left[239] / 0.5f, std::exp (-1.0f), 0.005f);
    for (std::size_t i = 1; i < down.left.size(); ++i)
        ASSERT_LE (down.left[i], down.left[i - 1]) << i;
    const auto span = nonZeroSpan (down.left);
    EXPECT_LT (span.end, 2400u) << "the ramp must land on exact zeros well within 50 ms";
    EXPECT_EQ (nonZeroSpan (render (*p, tone).right).end, 0u);
}

struct BellCase
{
    const char* name;
    int mode, tuning, bassdown;
    double note;  // the tone played, in tune
    bool mute, ding;
    double bellHz; // 0: no bell
};

TEST(StennorAudioProcessor, AStringHeldInTuneRingsOneBellAtItsNoteFoldedIntoTheBellRange)
{
    const BellCase cases[] = {
        { "E2 in E Standard", 0, 0, 0, 40, true, true, 659.26 },
        { "low D in Drop D", 0, 7, 0, 38, true, true, 587.33 },
        { "ding off", 0, 0, 0, 40, true, false, 0 },
        { "unmuted", 0, 0, 0, 40, false, true, 0 },
        // A3 lies between the G and B strings of E Standard and never locks in guitar mode; chromatic mode locks it
        // on its nearest note.
        { "A3 chromatic", 2, 0, 0, 57, true, true, 880.0 },
        { "A3 guitar", 0, 0, 0, 57, true, true, 0 },
        // Bass "Down 2": the A string becomes a G... and C2 is the lowered D string.
        { "C2 bass down 2", 1, 0, 2, 36, true, true, 523.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        setParameter (*p, "mode", (float) c.mode);
        setParameter (*p, "tuning", (float) c.tuning);
        setParameter (*p, "bassdown", (float) c.bassdown);
        setParameter (*p, "ding", c.ding ? 1.0f : 0.0f);
        setParameter (*p, "mute", c.mute ? 1.0f : 0.0f);
        p->prepareToPlay (kRate, 128); // no ramp: the gain starts where "mute" stands

        const auto in = sine (noteHz (c.note), kRate, 2.5);
        const auto out = render (*p, in);
        const bool shouldLock = c.bellHz > 0.0 || (c.mode == 0 && c.note == 40);
        EXPECT_EQ (p->seenLockCount(), shouldLock ? 1 : 0);

        if (!c.mute)
        {
            EXPECT_EQ (out.left, in) << "an open tuner adds nothing to the guitar";
            continue;
        }
        const auto span = nonZeroSpan (out.left);
        if (c.bellHz == 0.0)
        {
            EXPECT_EQ (span.end, 0u);
            continue;
        }
        // One bell, 0.9 s long (its first sample is the silent start of the attack), and nothing after it.
        ASSERT_GT (span.end, 0u);
        EXPECT_EQ (span.end - span.begin, (std::size_t) kBellSamples - 1);
        EXPECT_LT (span.begin, (std::size_t) (1.2 * kRate)) << "the string should lock within about a second";
        EXPECT_EQ (out.left, out.right);
        const double hz = strongestHz (out.left, span.begin, 19200, kRate, 500.0, 1100.0);
        EXPECT_NEAR (hz, c.bellHz, 0.3);
        float peak = 0.0f;
        for (std::size_t i = span.begin; i < span.end; ++i)
            peak = std::max (peak, std::abs (out.left[i]));
        EXPECT_GT (peak, 0.15f);
        EXPECT_LT (peak, 0.3f);
    }
}

TEST(StennorAudioProcessor, AfterANewPrepareTheNextLockRingsAgain)
{
    // The tracker's lock count starts again from 0 while the processor remembers the last one it saw: the first
    // block only catches up, and the next lock rings as the first did.
    auto p = makeProcessor();
    const auto in = sine (noteHz (40), kRate, 2.5);
    ASSERT_GT (nonZeroSpan (render (*p, in).left).end, 0u);
    EXPECT_EQ (p->seenLockCount(), 1);
    p->prepareToPlay (kRate, 128);
    const auto again = render (*p, in);
    const auto span = nonZeroSpan (again.left);
    ASSERT_GT (span.end, 0u) << "no second bell";
    EXPECT_EQ (span.end - span.begin, (std::size_t) kBellSamples - 1);
    EXPECT_EQ (p->seenLockCount(), 1);
}

TEST(StennorAudioProcessor, UnmutingCutsTheBellAtOnce)
{
    auto p = makeProcessor();
    const auto in = sine (noteHz (40), kRate, 3.0);
    std::size_t unmutedAt = 0;
    const auto out = render (*p, in, {}, 128,
                             [&] (std::size_t pos)
                             {
                                 if (unmutedAt == 0 && p->bellSamplesLeft() > 0 && p->bellSamplesLeft() < 30000)
                                 {
                                     setParameter (*p, "mute", 0);
                                     unmutedAt = pos;
                                 }
                             });
    ASSERT_GT (unmutedAt, 0u) << "no bell rang";
    EXPECT_EQ (p->bellSamplesLeft(), 0);
    // From the unmuting block on, the output is the guitar under a rising gain, with no trace of the bell.
    float gain = 0.0f;
    for (std::size_t i = unmutedAt; i < out.left.size(); ++i)
    {
        if (std::abs (in[i]) < 0.05f)
        {
            ASSERT_LE (std::abs (out.left[i]), std::abs (in[i]) + 1e-6f) << i;
            continue;
        }
        const float g = out.left[i] / in[i];
        ASSERT_GE (g, gain - 1e-6f) << i;
        ASSERT_LE (g, 1.0f + 1e-6f) << i;
        gain = g;
    }
    EXPECT_EQ (gain, 1.0f);
}

TEST(StennorAudioProcessor, MonoInFeedsBothOutputsAndStereoInIsHeardAsTheMean)
{
    {
        auto p = makeProcessor (kRate, 128, 1, 2);
        setParameter (*p, "mute", 0);
        p->prepareToPlay (kRate, 128);
        const auto in = sine (noteHz (45), kRate, 0.5);
        const auto out = render (*p, in);
        EXPECT_EQ (out.left, in);
        EXPECT_EQ (out.right, in) << "the second output must carry the mono input, not what the host left there";
        EXPECT_TRUE (p->tracker.snapshot().valid);
    }
    {
        auto p = makeProcessor (kRate, 128, 1, 1);
        setParameter (*p, "mute", 0);
        p->prepareToPlay (kRate, 128);
        const auto in = sine (noteHz (45), kRate, 0.5);
        EXPECT_EQ (render (*p, in).left, in);
        EXPECT_TRUE (p->tracker.snapshot().valid);
    }

    // Stereo: the same tone in both channels is tracked; in opposite phase the mean is silence.
    const auto tone = sine (noteHz (45), kRate, 0.5);
    auto inverted = tone;
    for (auto& s : inverted)
        s = -s;
    std::vector<float> silence (tone.size(), 0.0f);
    struct Case
    {
        const std::vector<float>* right;
        bool tracked;
    };
    for (const auto& c : { Case { &tone, true }, Case { &silence, true }, Case { &inverted, false } })
    {
        auto p = makeProcessor();
        render (*p, tone, *c.right);
        EXPECT_EQ (p->tracker.snapshot().valid, c.tracked);
    }
}

TEST(StennorAudioProcessor, AcceptsStereoOrMonoInToStereoOutAndMonoToMonoOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },     { Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },         { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },  { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::stereo(), false }, { Set::stereo(), Set::quadraphonic(), false },
    };
    StennorAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << " -> "
                                                                    << c.out.getDescription();
    }
}

TEST(StennorAudioProcessor, SettingsReachTheTracker)
{
    StennorAudioProcessor p;
    EXPECT_EQ (trackerStrings (p), (std::vector<int> { 64, 59, 55, 50, 45, 40 }));
    EXPECT_EQ (p.tracker.mode.load(), 1);

    setParameter (p, "a4", 442);
    EXPECT_EQ (p.tracker.a4Hz.load(), 442.0f);
    setParameter (p, "mode", 1);
    setParameter (p, "bassdown", 3);
    EXPECT_EQ (p.tracker.mode.load(), 2);
    EXPECT_EQ (p.tracker.transpose.load(), -3);
    EXPECT_EQ (p.tracker.stringCount.load(), 0);
    setParameter (p, "mode", 2);
    EXPECT_EQ (p.tracker.mode.load(), 0);
    EXPECT_EQ (p.tracker.transpose.load(), 0);
    setParameter (p, "mode", 0);
    setParameter (p, "tuning", 16);
    EXPECT_EQ (trackerStrings (p), (std::vector<int> { 64, 59, 55, 50, 45, 40, 35 }));
    EXPECT_EQ (p.tracker.transpose.load(), 0);
}

TEST(StennorAudioProcessor, StateRestoresTheTuningAndItsStrings)
{
    StennorAudioProcessor saved;
    setParameter (saved, "tuning", 7);
    setParameter (saved, "a4", 443);
    setParameter (saved, "ding", 0);
    const auto block = stateOf (saved);

    StennorAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    auto* tuning = restored.apvts.getParameter ("tuning");
    EXPECT_EQ (tuning->getCurrentValueAsText(), "Drop D");
    EXPECT_EQ (trackerStrings (restored), (std::vector<int> { 64, 59, 55, 50, 45, 38 }));
    EXPECT_EQ (restored.tracker.a4Hz.load(), 443.0f);
    EXPECT_EQ (restored.apvts.getRawParameterValue ("ding")->load(), 0.0f);
    EXPECT_EQ (stateOf (restored), block);

    // A root in other letters is still ours.
    StennorAudioProcessor lower;
    const auto lowered = wrap ("<stennor><PARAM id=\"tuning\" value=\"7\"/></stennor>");
    lower.setStateInformation (lowered.getData(), (int) lowered.getSize());
    EXPECT_EQ (trackerStrings (lower), (std::vector<int> { 64, 59, 55, 50, 45, 38 }));
}

TEST(StennorAudioProcessor, AForeignOrDamagedStateBlockChangesNothing)
{
    StennorAudioProcessor source;
    setParameter (source, "tuning", 7);
    const auto good = stateOf (source);

    juce::String deep;
    for (int i = 0; i < 200; ++i)
        deep << "<a>";
    const juce::MemoryBlock foreign = wrap ("<PARAMS><PARAM id=\"tuning\" value=\"7\"/></PARAMS>");
    const juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    const juce::MemoryBlock header (good.getData(), 8);
    juce::MemoryBlock wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    juce::MemoryBlock deepBlock; // JUCE's own writer would not nest this deep: made by hand
    {
        juce::MemoryOutputStream out (deepBlock, false);
        const juce::String text = "<STENNOR>" + deep + "<PARAM id=\"tuning\" value=\"7\"/></STENNOR>";
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte (0);
    }

    struct Case
    {
        const char* name;
        const juce::MemoryBlock* block;
    };
    const juce::MemoryBlock empty;
    for (const auto& c : { Case { "another plug-in's root", &foreign }, Case { "truncated", &truncated },
                           Case { "header only", &header }, Case { "wrong magic", &wrongMagic },
                           Case { "nested too deep", &deepBlock }, Case { "empty", &empty } })
    {
        StennorAudioProcessor p;
        setParameter (p, "a4", 444);
        const auto before = stateOf (p);
        p.setStateInformation (c.block->getData(), (int) c.block->getSize());
        EXPECT_EQ (stateOf (p), before) << c.name;
        EXPECT_EQ (trackerStrings (p), (std::vector<int> { 64, 59, 55, 50, 45, 40 })) << c.name;
        EXPECT_EQ (p.tracker.a4Hz.load(), 444.0f) << c.name;
    }
}

TEST(StennorAudioProcessor, DumpsItsSixParametersWithCrLf)
{
    const auto file = tolvane::test::temporaryFolder() / "stennor-params.txt";
    {
        const ScopedEnvironment dump ("TOLVANE_DUMP_PARAMS", file.string());
        const StennorAudioProcessor p;
    }
    std::ifstream in (file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ (text.str(), "mute\t1\r\nmode\t1\r\ntuning\t1\r\nbassdown\t1\r\na4\t1\r\nding\t1\r\n");
}

TEST(StennorAudioProcessor, NonFiniteSamplesNeverLeaveAnOpenTuner)
{
    auto p = makeProcessor();
    setParameter (*p, "mute", 0);
    p->prepareToPlay (kRate, 128);
    auto in = sine (noteHz (45), kRate, 1.0);
    const std::size_t bad[] = { 24000, 24001, 24100, 30000 };
    in[bad[0]] = std::numeric_limits<float>::quiet_NaN();
    in[bad[1]] = std::numeric_limits<float>::infinity();
    in[bad[2]] = -std::numeric_limits<float>::infinity();
    in[bad[3]] = -std::numeric_limits<float>::quiet_NaN();
    const auto out = render (*p, in);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const bool isBad = std::find (std::begin (bad), std::end (bad), i) != std::end (bad);
        ASSERT_EQ (out.left[i], isBad ? 0.0f : in[i]) << i;
        ASSERT_EQ (out.right[i], isBad ? 0.0f : in[i]) << i;
    }
    const auto reading = p->tracker.snapshot();
    EXPECT_TRUE (reading.valid);
    EXPECT_EQ (reading.target, 45);
}

TEST(StennorAudioProcessor, TheBellIsFoldedFromAReferenceHeldInRange)
{
    struct Case
    {
        int note;
        float rawA4;
        double hz;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 40, 440, 659.255 },  { 69, 440, 880.0 },   { 72, 440, 523.251 }, { 81, 440, 880.0 },
        { 40, 0, 653.261 },    { 40, -5, 653.261 },  { 40, nan, 659.255 }, { 40, inf, 659.255 },
        { 40, 441.4f, 660.753 }, { 0, 440, 523.251 }, { 127, 440, 783.991 }, { -1, 440, 0.0 },
        { 128, 440, 0.0 },     { -999, 440, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(StennorAudioProcessor::bellFrequency(c.note, c.rawA4), c.hz, 0.001) << c.note << " " << c.rawA4;
}

TEST(StennorAudioProcessor, AReferenceOfZeroFromASavedStateStillRingsATrueBell)
{
    // A state that says "a4" is 0 (or leaves the reference out) must neither hang the block nor detune the bell.
    auto p = makeProcessor();
    const auto block = wrap ("<STENNOR><PARAM id=\"a4\" value=\"0\"/><PARAM id=\"mute\" value=\"1\"/></STENNOR>");
    p->setStateInformation (block.getData(), (int) block.getSize());
    const float reference = p->tracker.a4Hz.load();
    EXPECT_TRUE (reference >= 436.0f && reference <= 445.0f);

    const auto out = render (*p, sine (noteHz (40, reference), kRate, 2.5));
    const auto span = nonZeroSpan (out.left);
    ASSERT_GT (span.end, 0u) << "no bell rang";
    EXPECT_NEAR (strongestHz (out.left, span.begin, 19200, kRate, 500.0, 1100.0), noteHz (40, reference) * 8.0, 0.3);
}

TEST(StennorAudioProcessor, ABuiltInMicrophonePausesTheTrackerForASecondFromTheBell)
{
    for (const bool builtIn : { false, true })
    {
        auto p = makeProcessor();
        p->builtInMicInput.store (builtIn, std::memory_order_relaxed);
        std::int64_t hopAtBell = -1;
        std::size_t bellAt = 0;
        std::int64_t hopsDuringPause = 0;
        const auto in = sine (noteHz (40), kRate, 3.0);
        render (*p, in, {}, 128,
                [&] (std::size_t pos)
                {
                    const auto hop = p->tracker.snapshot().hop;
                    if (hopAtBell < 0 && p->bellSamplesLeft() > 0)
                        hopAtBell = hop, bellAt = pos;
                    else if (hopAtBell >= 0 && pos < bellAt + (std::size_t) kRate - 128)
                        hopsDuringPause = hop - hopAtBell;
                });
        ASSERT_GE (hopAtBell, 0) << "no bell rang";
        if (builtIn)
        {
            EXPECT_EQ (hopsDuringPause, 0);
            EXPECT_GT (p->tracker.snapshot().hop, hopAtBell) << "the tracker listens again after the pause";
        }
        else
            EXPECT_GT (hopsDuringPause, 40);
    }
}

TEST(StennorAudioProcessor, ProcessBlockAllocatesNothingEvenForBlocksLongerThanAnnounced)
{
    for (const bool builtIn : { false, true })
    {
        auto p = makeProcessor (kRate, 64);
        p->builtInMicInput = builtIn;
        const auto in = sine (noteHz (40), kRate, 2.0);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;
        bool rang = false;
        for (std::size_t pos = 0; pos + 512 <= in.size(); pos += 512)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, in.data() + pos, 512);
            {
                const tolvane::test::AllocationGuard guard;
                p->processBlock (buffer, midi);
                allocations += guard.allocations();
            }
            rang = rang || buffer.getMagnitude (0, 512) > 0.0f;
        }
        EXPECT_EQ (allocations, 0u);
        EXPECT_TRUE (rang) << "the bell path was not exercised";
    }
}

TEST(StennorAudioProcessor, ARateOfZeroIsTakenAsFortyEightKilohertz)
{
    StennorAudioProcessor p;
    for (const double rate : { 0.0, -44100.0 })
    {
        p.prepareToPlay (rate, 128);
        EXPECT_EQ (p.tracker.sizes().sampleRate, 48000.0);
    }
    // An empty block is returned untouched.
    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

} // namespace
