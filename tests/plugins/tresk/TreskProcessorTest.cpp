// Tresk's processor: the decoded recordings and a missing one, the programs, the saved state, the host rate,
// mono output, calls of every animal that start without a click, and a block path that allocates nothing.
#include "plugins/tresk/PluginProcessor.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
using tresk::TreskAudioProcessor;

float param(TreskAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

void set(TreskAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

/** Plays a plucked 220 Hz note for `seconds` through the processor in blocks of 64 (stereo or mono); returns
    the peak of the first output channel. */
float playNote(TreskAudioProcessor& p, double seconds, int channels = 2)
{
    juce::AudioBuffer<float> buffer(channels, 64);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    const auto total = static_cast<int>(seconds * 48000.0);
    for (int start = 0; start < total; start += 64)
    {
        for (int i = 0; i < 64; ++i)
        {
            const double t = (start + i) / 48000.0;
            const auto x = static_cast<float>(0.5 * std::exp(-t / 0.4) * std::sin(2.0 * std::numbers::pi * 220.0 * t));
            for (int c = 0; c < channels; ++c)
                buffer.setSample(c, i, x);
        }
        p.processBlock(buffer, midi);
        peak = std::max(peak, buffer.getMagnitude(0, 0, 64));
    }
    return peak;
}

std::unique_ptr<TreskAudioProcessor> prepared(double rate = 48000.0)
{
    auto p = std::make_unique<TreskAudioProcessor>();
    p->setRateAndBufferSizeDetails(rate, 64);
    p->prepareToPlay(rate, 64);
    return p;
}

TEST(TreskProcessor, EveryEmbeddedCallIsDecodedIntoItsSlot)
{
    TreskAudioProcessor p;
    const int frames[8] = {44160, 69600, 23040, 88800, 62400, 20640, 28800, 100800};
    for (std::size_t k = 0; k < 8; ++k)
    {
        SCOPED_TRACE(tolvane::tresk::kSampleNames[k]);
        const auto& slot = p.engine().samples[k];
        ASSERT_NE(slot.data, nullptr);
        EXPECT_EQ(slot.length, frames[k]);
        EXPECT_EQ(slot.sampleRate, 48000.0);
        EXPECT_EQ(slot.rootMidi, tolvane::tresk::kSampleRootMidi[k]);
        EXPECT_EQ(slot.data, p.sampleBuffers[k].getReadPointer(0));
        EXPECT_GT(p.sampleBuffers[k].getMagnitude(0, 0, frames[k]), 0.1f);
    }
    EXPECT_EQ(p.getName(), "The Tresk");
    EXPECT_EQ(p.getTailLengthSeconds(), 0.35);
    EXPECT_EQ(p.productId, "tresk");
}

TEST(TreskProcessor, AMissingOrBrokenRecordingLeavesItsSlotToTheSyntheticVoice)
{
    const char notAudio[] = "RIFF....WAVEfmt this is not a recording at all, only text";
    const unsigned char tiny[] = {'R', 'I', 'F', 'F', 40, 0, 0,    0,    'W', 'A', 'V', 'E',  'f', 'm', 't', ' ', 16, 0,
                                  0,   0,   1,   0,   1,  0, 0x80, 0xbb, 0,   0,   0,   0x77, 1,   0,   2,   0,   16, 0,
                                  'd', 'a', 't', 'a', 8,  0, 0,    0,    1,   0,   2,   0,    3,   0,   4,   0};
    struct Case
    {
        const char* data;
        int size;
    };
    for (const auto& c : {Case{nullptr, 0}, Case{notAudio, static_cast<int>(sizeof(notAudio))},
                          Case{reinterpret_cast<const char*>(tiny), static_cast<int>(sizeof(tiny))}})
    {
        auto p = prepared();
        p->loadSlot(0, c.data, c.size);
        EXPECT_EQ(p->engine().samples[0].data, nullptr);
        EXPECT_EQ(p->engine().samples[0].length, 0);
        // The goat (slot 0, the default) still answers a note: the synthetic layer sings.
        EXPECT_GT(playNote(*p, 0.5), 0.02f);
        EXPECT_EQ(std::count_if(p->engine().voices.begin(), p->engine().voices.end(), [](auto& v) { return v.active; }), 0);
    }
}

TEST(TreskProcessor, ProgramsWriteTheirRowAndLeaveBypass)
{
    TreskAudioProcessor p;
    EXPECT_EQ(p.getNumPrograms(), 13);
    EXPECT_EQ(p.getProgramName(12), "Distant Thunder");
    EXPECT_EQ(p.getProgramName(13), "");
    EXPECT_EQ(p.getProgramName(-1), "");
    set(p, "bypass", 1.0f);
    p.setCurrentProgram(10);
    EXPECT_EQ(p.getCurrentProgram(), 10);
    EXPECT_NEAR(param(p, "character"), 0.35f, 1e-6f);
    EXPECT_NEAR(param(p, "size"), 0.2f, 1e-6f);
    EXPECT_NEAR(param(p, "blend"), 0.35f, 1e-6f);
    EXPECT_EQ(param(p, "animal"), 6.0f);
    EXPECT_EQ(param(p, "space"), 1.0f);
    EXPECT_EQ(param(p, "reverse"), 1.0f);
    EXPECT_EQ(param(p, "herd"), 1.0f);
    EXPECT_EQ(param(p, "bypass"), 1.0f);
    for (int program = 0; program < 13; ++program)
    {
        p.setCurrentProgram(program);
        EXPECT_EQ(param(p, "reverse") > 0.5f, program == 4 || program >= 10) << program;
        EXPECT_EQ(param(p, "herd") > 0.5f, program >= 8) << program;
    }
    p.setCurrentProgram(13);
    EXPECT_EQ(p.getCurrentProgram(), 12);
}

TEST(TreskProcessor, StateRoundTripAndForeignBlocks)
{
    TreskAudioProcessor a;
    set(a, "animal", 7.0f);
    set(a, "character", 0.123f);
    set(a, "size", 0.9f);
    set(a, "blend", 0.25f);
    set(a, "space", 2.0f);
    set(a, "reverse", 1.0f);
    set(a, "herd", 1.0f);
    set(a, "bypass", 1.0f);
    juce::MemoryBlock state;
    a.getStateInformation(state);

    TreskAudioProcessor b;
    b.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    for (const char* id : {"animal", "character", "size", "blend", "space", "reverse", "herd", "bypass"})
        EXPECT_EQ(param(b, id), param(a, id)) << id;

    TreskAudioProcessor c;
    const char junk[] = "not a state";
    c.setStateInformation(junk, sizeof(junk));
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("SOMETHINGELSE"), other);
    c.setStateInformation(other.getData(), static_cast<int>(other.getSize()));
    EXPECT_EQ(param(c, "animal"), 0.0f);
    EXPECT_NEAR(param(c, "character"), 0.55f, 1e-6f);
}

TEST(TreskProcessor, ALowHostRatePreparesAt48kAndMonoOutputIsTheMean)
{
    for (const double rate : {0.0, 1000.0, -5.0})
    {
        auto p = prepared(rate);
        EXPECT_EQ(p->engine().sampleRate, 48000.0) << rate;
        EXPECT_EQ(p->engine().tracker.decimation, 4);
    }
    auto stereo = prepared(44100.0);
    EXPECT_EQ(stereo->engine().sampleRate, 44100.0);

    // Mono out: the whole effect, folded to the mean of the engine's two (equal) outputs.
    auto mono = prepared();
    ASSERT_TRUE(mono->setBusesLayout({{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::mono()}}));
    mono->prepareToPlay(48000.0, 64);
    auto twin = prepared();
    const float monoPeak = playNote(*mono, 0.4, 1);
    const float stereoPeak = playNote(*twin, 0.4, 2);
    EXPECT_GT(monoPeak, 0.05f);
    EXPECT_NEAR(monoPeak, stereoPeak, 1e-6f);
}

/** The wet output of `p` for a line of plucked notes (one every 0.5 s, each decaying), and the samples at which
    the engine starts a call: a tracker of its own follows the same input, so it fires where the engine's does. */
struct CallRender
{
    std::vector<float> out;
    std::vector<std::size_t> starts;
};

CallRender renderCalls(TreskAudioProcessor& p, const std::vector<double>& notes)
{
    const double fs = p.engine().sampleRate;
    const auto spacing = static_cast<std::size_t>(0.5 * fs);
    std::vector<float> in(spacing * (notes.size() + 1), 0.0f);
    for (std::size_t n = 0; n < notes.size(); ++n)
        for (std::size_t i = 0; i < spacing; ++i)
        {
            const double t = static_cast<double>(i) / fs;
            in[n * spacing + i] =
                static_cast<float>(0.5 * std::exp(-t / 0.12) * std::sin(2.0 * std::numbers::pi * notes[n] * t));
        }

    CallRender r;
    r.out.resize(in.size());
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < in.size(); start += 64)
    {
        const int n = static_cast<int>(std::min<std::size_t>(64, in.size() - start));
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, in.data() + start, n);
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, n);
        p.processBlock(block, midi);
        std::copy(block.getReadPointer(0), block.getReadPointer(0) + n, r.out.begin() + static_cast<long>(start));
    }
    tolvane::tresk::PitchTracker onsets;
    onsets.prepare(fs);
    for (std::size_t i = 0; i < in.size(); ++i)
        if (onsets.follow(in[i]))
            r.starts.push_back(i);
    return r;
}

/** The largest sample-to-sample step of `x` over [from, to). */
float largestStep(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float step = 0.0f;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, x.size()); ++i)
        step = std::max(step, std::fabs(x[i] - x[i - 1]));
    return step;
}

// A call that starts at full gain part-way into its recording jumps in one sample to wherever the recording
// stands there, a step larger than any the recording takes while it sounds: a click. The start is measured as
// the largest step over the call's first millisecond; the call's own slope as the largest step it takes in the
// 50 ms that follow its first 5. A step is compared with a step, in the same output and the same call, so
// neither the animal's loudness nor its pitch nor the played note's strength moves the verdict.
TEST(TreskProcessor, NoCallStartsWithAStepSteeperThanTheCallItself)
{
    const std::vector<double> notes{110.0, 147.0, 196.0, 262.0, 330.0, 220.0};
    for (int animal = 0; animal < 8; ++animal)
        for (const float character : {0.0f, 0.55f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << tolvane::tresk::kSampleNames[static_cast<std::size_t>(animal)]
                                            << " at character " << character);
            auto p = prepared();
            set(*p, "animal", static_cast<float>(animal));
            set(*p, "character", character);
            set(*p, "blend", 1.0f);
            set(*p, "space", 0.0f);
            const auto r = renderCalls(*p, notes);
            ASSERT_EQ(r.starts.size(), notes.size());
            const auto ms = [&p](double m) { return static_cast<std::size_t>(m * p->engine().sampleRate / 1000.0); };
            for (const auto start : r.starts)
            {
                const float opening = largestStep(r.out, start, start + ms(1.0));
                const float own = largestStep(r.out, start + ms(5.0), start + ms(55.0));
                EXPECT_GT(own, 1e-3f) << "the call sounds";
                EXPECT_LE(opening, own) << "at sample " << start;
            }
        }
}

TEST(TreskProcessor, ProcessBlockAllocatesNothing)
{
    for (const int channels : {1, 2})
        for (const bool emptySlot : {false, true})
        {
            SCOPED_TRACE(testing::Message() << channels << " channels" << (emptySlot ? ", empty slot" : ""));
            auto p = std::make_unique<TreskAudioProcessor>();
            if (channels == 1)
                ASSERT_TRUE(p->setBusesLayout({{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::mono()}}));
            p->setRateAndBufferSizeDetails(48000.0, 64);
            p->prepareToPlay(48000.0, 64);
            if (emptySlot)
                p->loadSlot(1, nullptr, 0);
            set(*p, "animal", 1.0f);
            set(*p, "herd", 1.0f);
            set(*p, "space", 1.0f);
            juce::AudioBuffer<float> buffer(channels, 256); // longer than prepared: the shell cuts it in chunks
            juce::MidiBuffer midi;
            std::size_t allocations = 0;
            for (int round = 0; round < 40; ++round)
            {
                for (int i = 0; i < 256; ++i)
                    for (int c = 0; c < channels; ++c)
                        buffer.setSample(c, i,
                                         round % 10 < 2 ? 0.5f * static_cast<float>(std::sin(0.03 * (round * 256 + i)))
                                                        : 0.0f);
                tolvane::test::AllocationGuard guard;
                p->processBlock(buffer, midi);
                allocations += guard.allocations();
            }
            EXPECT_EQ(allocations, 0u);
            EXPECT_GT(p->engine().tracker.peak, 0.1f) << "notes were played";
        }
}

} // namespace
