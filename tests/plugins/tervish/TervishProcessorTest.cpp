// Tervish's processor: the table, tempo sync at the host's tempo or 120 BPM, the programs and the freeze they
// set, the older sync entry "fsw", bypass and the mono output, and a block that allocates nothing whatever the
// settings.
#include "plugins/tervish/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using tervish::TervishAudioProcessor;
using Set = juce::AudioChannelSet;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<TervishAudioProcessor> makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo())
{
    return tolvane::test::pedal_run::makeProcessor<TervishAudioProcessor>(in, out, false, kRate, kBlock);
}

using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::param;


std::vector<std::vector<float>> run(TervishAudioProcessor& p, const std::vector<float>& left, int block = kBlock)
{
    return tolvane::test::pedal_run::run(p, left, left, block);
}

std::vector<float> impulse(int n)
{
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    x[0] = 1.0f;
    return x;
}

int peakIndex(const std::vector<float>& x)
{
    return static_cast<int>(std::max_element(x.begin(), x.end(), [](float a, float b)
                                             { return std::fabs(a) < std::fabs(b); })
                            - x.begin());
}

/** A play head that reports a tempo, or a position without one. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    explicit TestPlayHead(std::optional<double> tempo) : bpm(tempo) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm(*bpm);
        return info;
    }
    std::optional<double> bpm;
};

/** The delay the processor's synced echo has, in samples, measured on an impulse (wet only, no feedback). */
int syncedDelay(float time, juce::AudioPlayHead* head, int length)
{
    auto p = makeProcessor();
    p->setPlayHead(head);
    setParam(*p, "sync", 1.0f);
    setParam(*p, "time", time);
    setParam(*p, "repeats", 0.0f);
    setParam(*p, "mix", 1.0f);
    return peakIndex(run(*p, impulse(length))[0]);
}

TEST(TervishProcessor, Basics)
{
    TervishAudioProcessor p;
    EXPECT_EQ(p.getName(), "Tervish");
    EXPECT_EQ(p.getTailLengthSeconds(), 6.0);
    EXPECT_EQ(p.getNumPrograms(), 10);
    EXPECT_EQ(p.getProgramName(9), "Archivio");
    EXPECT_EQ(p.getProgramName(10), "");
    EXPECT_EQ(p.getParameters().size(), 11);
    const std::vector<std::pair<const char*, float>> defaults{
        {"time", 0.42f}, {"repeats", 0.5f},  {"age", 0.0f},  {"flutter", 0.5f}, {"tone", 0.5f},   {"mix", 0.5f},
        {"hold", 0.0f},  {"swelltime", 1.0f}, {"sync", 0.0f}, {"freeze", 0.0f},  {"bypass", 0.0f}};
    for (const auto& [id, value] : defaults)
        EXPECT_FLOAT_EQ(param(p, id), value) << id;
    EXPECT_EQ(p.apvts.getParameter("swelltime")->getCurrentValueAsText(), "4 s");
}

TEST(TervishProcessor, SyncRunsAtTheHostTempoOrAt120Bpm)
{
    // Without a play head, and with one that reports no tempo: 120 BPM, so 0.6 ("1/4") is half a second.
    EXPECT_NEAR(syncedDelay(0.6f, nullptr, 26000), 24000, 1);
    TestPlayHead noTempo{std::nullopt};
    EXPECT_NEAR(syncedDelay(0.6f, &noTempo, 26000), 24000, 1);
    // At 90 BPM the same division is two thirds of a second.
    TestPlayHead ninety{90.0};
    EXPECT_NEAR(syncedDelay(0.6f, &ninety, 34000), 32000, 1);
    // "1/1" at 30 BPM asks for 8 s: the line's longest delay.
    TestPlayHead slow{30.0};
    EXPECT_NEAR(syncedDelay(1.0f, &slow, 84200), 84048, 1);

    // The rows the knob picks, and the tempo's floor.
    EXPECT_FLOAT_EQ(TervishAudioProcessor::syncRateFor(0.04f, 120.0), 8.0f);                // "1/16"
    EXPECT_NEAR(TervishAudioProcessor::syncRateFor(0.05f, 120.0), 2.0f / 0.3333f, 1e-3f);   // "1/8T"
    EXPECT_NEAR(TervishAudioProcessor::syncRateFor(0.42f, 120.0), 2.0f / 0.6667f, 1e-3f);   // "1/4T"
    EXPECT_FLOAT_EQ(TervishAudioProcessor::syncRateFor(1.0f, 0.0), 1.0f / 240.0f);          // 1 BPM
    EXPECT_FLOAT_EQ(TervishAudioProcessor::syncRateFor(1.0f, -50.0), 1.0f / 240.0f);
}

TEST(TervishProcessor, ProgramsSetKnobsAndFreezeAndLeaveTheRest)
{
    auto p = makeProcessor();
    setParam(*p, "hold", 2.0f);
    setParam(*p, "swelltime", 2.0f);
    setParam(*p, "sync", 1.0f);
    setParam(*p, "bypass", 1.0f);
    p->setCurrentProgram(9); // "Archivio"
    EXPECT_EQ(p->getCurrentProgram(), 9);
    EXPECT_NEAR(param(*p, "time"), 0.668f, 1e-6f);
    EXPECT_NEAR(param(*p, "repeats"), 0.75f, 1e-6f);
    EXPECT_EQ(param(*p, "freeze"), 1.0f);
    p->setCurrentProgram(0); // "Filo"
    EXPECT_EQ(param(*p, "freeze"), 0.0f);
    EXPECT_NEAR(param(*p, "time"), 0.621f, 1e-6f);
    for (const auto& [id, value] :
         std::vector<std::pair<const char*, float>>{{"hold", 2.0f}, {"swelltime", 2.0f}, {"sync", 1.0f}, {"bypass", 1.0f}})
        EXPECT_EQ(param(*p, id), value) << id;
    p->setCurrentProgram(10);
    p->setCurrentProgram(-1);
    EXPECT_EQ(p->getCurrentProgram(), 0);
}

/** A saved state of the older form: "PARAMS" with the given children's ids and values. */
juce::MemoryBlock olderState(const std::vector<std::pair<const char*, const char*>>& children)
{
    juce::XmlElement root("PARAMS");
    for (const auto& [id, value] : children)
    {
        auto* child = root.createNewChildElement("PARAM");
        child->setAttribute("id", id);
        if (value != nullptr)
            child->setAttribute("value", value);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(root, block);
    return block;
}

TEST(TervishProcessor, StatesRestoreSyncFromTheOlderEntry)
{
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> children;
        float sync;
    };
    const std::vector<Case> cases{
        {{{"time", "0.3"}, {"fsw", "2"}}, 1.0f},
        {{{"time", "0.3"}, {"fsw", "1"}}, 0.0f},
        {{{"fsw", "2"}, {"sync", "0"}}, 0.0f},
        {{{"sync", "1"}, {"fsw", "1"}}, 1.0f},
        {{{"fsw", "2.2"}}, 1.0f},
        {{{"fsw", nullptr}}, 0.0f},
        {{{"sync", nullptr}, {"fsw", "2"}}, 0.0f},
        {{}, 0.0f},
    };
    for (std::size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE(k);
        auto p = makeProcessor();
        setParam(*p, "sync", 1.0f - cases[k].sync); // the opposite first, so the restore has to set it
        const auto block = olderState(cases[k].children);
        p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(param(*p, "sync"), cases[k].sync);
    }

    // A state written now round-trips, sync and all.
    auto p = makeProcessor();
    setParam(*p, "sync", 1.0f);
    setParam(*p, "hold", 1.0f);
    setParam(*p, "age", 0.33f);
    juce::MemoryBlock saved;
    p->getStateInformation(saved);
    auto q = makeProcessor();
    q->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(param(*q, "sync"), 1.0f);
    EXPECT_EQ(param(*q, "hold"), 1.0f);
    EXPECT_NEAR(param(*q, "age"), 0.33f, 1e-6f);
    // Garbage changes nothing.
    const char junk[] = "VC2!\0\0\0\0xx";
    q->setStateInformation(junk, sizeof(junk));
    EXPECT_EQ(param(*q, "sync"), 1.0f);
}

TEST(TervishProcessor, BypassPassesTheInputAndMonoOutputIsTheMean)
{
    auto p = makeProcessor();
    setParam(*p, "bypass", 1.0f);
    std::vector<float> x(4096);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * std::sin(0.01f * float(i));
    const auto out = run(*p, x);
    EXPECT_EQ(out[0], x);
    EXPECT_EQ(out[1], x);

    // Mono out: the average of the two echoes, whose delays differ (the right runs 1.0065 x + 3 longer).
    auto mono = makeProcessor(Set::mono(), Set::mono());
    setParam(*mono, "time", 0.0f);
    setParam(*mono, "repeats", 0.0f);
    setParam(*mono, "mix", 1.0f);
    const auto m = run(*mono, impulse(4096))[0];
    const int left = 1920, right = static_cast<int>(std::lround(1.0065 * 1920 + 3));
    EXPECT_NEAR(m[std::size_t(left)] + m[std::size_t(left + 1)], 0.5f * 0.95f * 0.874f, 0.06f);
    EXPECT_NEAR(m[std::size_t(right)] + m[std::size_t(right + 1)], 0.5f * 0.95f * 0.874f, 0.06f);
}

TEST(TervishProcessor, BlocksAllocateNothing)
{
    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
    };
    const std::vector<Setting> settings{
        {"defaults", {}},
        {"freeze", {{"freeze", 1.0f}, {"hold", 0.0f}}},
        {"inf", {{"freeze", 1.0f}, {"hold", 1.0f}}},
        {"swell", {{"freeze", 1.0f}, {"hold", 2.0f}, {"swelltime", 2.0f}}},
        {"sync", {{"sync", 1.0f}, {"time", 0.9f}}},
        {"age 1", {{"age", 1.0f}, {"repeats", 1.0f}, {"tone", 0.1f}}},
    };
    TestPlayHead head{133.0};
    for (const auto& layout : {std::pair{Set::stereo(), Set::stereo()}, std::pair{Set::mono(), Set::mono()},
                               std::pair{Set::mono(), Set::stereo()}})
        for (const auto& s : settings)
        {
            SCOPED_TRACE(s.name);
            auto p = makeProcessor(layout.first, layout.second);
            p->setPlayHead(&head);
            for (const auto& [id, v] : s.values)
                setParam(*p, id, v);
            const int channels = std::max(p->getTotalNumInputChannels(), p->getTotalNumOutputChannels());
            // A block four times the prepared size too.
            for (const int n : {kBlock, 4 * kBlock})
            {
                juce::AudioBuffer<float> buffer(channels, n);
                juce::MidiBuffer midi;
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample(c, i, 0.3f * std::sin(0.05f * float(i)));
                p->processBlock(buffer, midi); // warm
                tolvane::test::AllocationGuard guard;
                for (int k = 0; k < 50; ++k)
                    p->processBlock(buffer, midi);
                EXPECT_EQ(guard.allocations(), 0u) << n;
            }
        }
}

} // namespace
