// The processor around the ensemble: where the tempo comes from (host, taps, the 110 BPM start), the taps'
// table, the first block's draw, bypass, mono buses, programs, the saved state, and an audio thread that
// allocates nothing.
#include "plugins/fennick/PluginProcessor.h"
#include "tests/pedal/PedalRun.h"
#include "tests/pedal/PedalSuite.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;
using fennick::FennickAudioProcessor;
using fennick::FennickEngine;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

std::unique_ptr<FennickAudioProcessor>
makeProcessor(const Set& in = Set::stereo(), const Set& out = Set::stereo(), bool standalone = false)
{
    return tolvane::test::pedal_run::makeProcessor<FennickAudioProcessor>(in, out, standalone, kRate, kBlock);
}

using tolvane::test::pedal_suite::FixedPlayHead;
using tolvane::test::pedal_suite::load;
using tolvane::test::pedal_suite::param;
using tolvane::test::pedal_suite::setParam;
using tolvane::test::pedal_suite::sine;
using tolvane::test::pedal_suite::stateOf;

std::vector<std::vector<float>> run(FennickAudioProcessor& p, const std::vector<float>& l, const std::vector<float>& r,
                                    int block = kBlock)
{
    return tolvane::test::pedal_run::run(p, l, r, block);
}

const std::vector<float> kSilence(kBlock, 0.0f);

/** Whether every voice but the first sits on one to four units of `unitMs`, capped at 3960 ms. */
bool onUnits(const FennickEngine& e, float unitMs)
{
    for (int v = 1; v < FennickEngine::kVoices; ++v)
    {
        bool found = false;
        for (int m = 1; m <= 4; ++m)
            found = found || std::abs(e.targetDelay(v) - std::min(static_cast<float>(m) * unitMs, 3960.0f)) < 0.01f;
        if (!found)
            return false;
    }
    return true;
}
} // namespace

TEST(FennickProcessor, TempoComesFromTheHostOnlyStrictlyInsideItsRange)
{
    struct Case
    {
        double hostBpm;
        bool fromHost;
    };
    for (const auto c : {Case{20.0, false}, Case{300.0, false}, Case{20.5, true}, Case{299.0, true}, Case{140.0, true}})
    {
        auto p = makeProcessor();
        FixedPlayHead head;
        head.info.setBpm(c.hostBpm);
        p->setPlayHead(&head);
        run(*p, kSilence, kSilence);
        EXPECT_EQ(p->readings().hostTempo.load(), c.fromHost) << c.hostBpm;
        EXPECT_EQ(p->engine().params.tempo, c.fromHost ? c.hostBpm : 110.0) << c.hostBpm;
        EXPECT_FLOAT_EQ(p->readings().tempo.load(), c.fromHost ? static_cast<float>(c.hostBpm) : 110.0f);
        p->setPlayHead(nullptr);
    }
}

TEST(FennickProcessor, WithoutAPlayHeadSyncedTimeFollows110BpmUntilATap)
{
    // The stand-alone program: no play head at all. The first block draws from the controls as they stand.
    auto p = makeProcessor(Set::stereo(), Set::stereo(), true);
    setParam(*p, "time", 1.0f);
    setParam(*p, "scatter", 0.0f);
    EXPECT_EQ(p->readings().voiceCount.load(), 3) << "before the first block";
    run(*p, kSilence, kSilence);
    EXPECT_EQ(p->readings().voiceCount.load(), 6);
    EXPECT_FALSE(p->readings().hostTempo.load());
    EXPECT_FLOAT_EQ(p->readings().tempo.load(), 110.0f);
    EXPECT_EQ(p->engine().drawCount(), 0u) << "the first block draws again with seed 0";
    EXPECT_FLOAT_EQ(p->engine().targetDelay(0), 1.0f);
    EXPECT_TRUE(onUnits(p->engine(), 60000.0f / 110.0f * 0.0625f));

    p->registerTap(10000.0);
    p->registerTap(10500.0);
    EXPECT_FLOAT_EQ(p->manualTempo(), 120.0f);
    // A tempo acts through the next draw: play a note.
    run(*p, sine(330.0, 0.2, 0.5f), sine(330.0, 0.2, 0.5f));
    EXPECT_GE(p->engine().drawCount(), 1u);
    EXPECT_FLOAT_EQ(p->readings().tempo.load(), 120.0f);
    EXPECT_TRUE(onUnits(p->engine(), 500.0f * 0.0625f));
}

TEST(FennickTapTempo, TapsBecomeTheManualTempoAndTheDelaysFollow)
{
    struct Case
    {
        const char* what;
        std::vector<double> gaps; // ms between taps, after a first tap at 10 s
        float bpm;                // the manual tempo afterwards
        std::optional<float> unitMs; // SYNC, scatter 1 (one beat): what the next draw's unit is
    };
    const std::vector<Case> cases{
        {"one tap sets nothing", {}, 110.0f, {}},
        {"250 ms: 240 after the second tap", {250.0}, 240.0f, 250.0f},
        {"and stays there", {250.0, 250.0, 250.0}, 240.0f, {}},
        {"400 then 250: weighted 0.4 new", {400.0, 250.0}, static_cast<float>(60000.0 / 340.0), {}},
        {"150 ms resets the run", {250.0, 150.0}, 240.0f, {}},
        {"a reset arms again", {250.0, 150.0, 500.0}, 120.0f, {}},
        {"200 ms: exactly 300", {200.0}, 300.0f, 200.0f},
        {"3000 ms: exactly 20", {3000.0}, 20.0f, 3000.0f},
        {"3001 ms resets", {3001.0}, 110.0f, {}},
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        setParam(*p, "time", 1.0f);
        setParam(*p, "scatter", 1.0f);
        double t = 10000.0;
        p->registerTap(t);
        for (const double gap : c.gaps)
            p->registerTap(t += gap);
        EXPECT_FLOAT_EQ(p->manualTempo(), c.bpm) << c.what;
        if (!c.unitMs)
            continue;
        run(*p, sine(330.0, 0.2, 0.5f), sine(330.0, 0.2, 0.5f));
        EXPECT_FLOAT_EQ(p->readings().tempo.load(), c.bpm) << c.what;
        EXPECT_TRUE(onUnits(p->engine(), *c.unitMs)) << c.what;
        for (int v = 1; v < FennickEngine::kVoices; ++v)
            EXPECT_FLOAT_EQ(p->engine().nextDelay(v), p->engine().targetDelay(v)) << "the rendered voices took them";
    }
}

TEST(FennickProcessor, TheTapMemorySurvivesAPrepare)
{
    auto p = makeProcessor();
    p->registerTap(1000.0);
    p->prepareToPlay(kRate, kBlock);
    p->registerTap(1250.0);
    EXPECT_FLOAT_EQ(p->manualTempo(), 240.0f);
    p->prepareToPlay(44100.0, 256);
    EXPECT_FLOAT_EQ(p->manualTempo(), 240.0f);
    EXPECT_EQ(p->engine().drawCount(), 0u);
}

TEST(FennickProcessor, BypassLeavesTheEngineAndTheVoicesAloneButFollowsTheTempo)
{
    auto p = makeProcessor(Set::mono(), Set::stereo(), true);
    const auto note = sine(220.0, 0.3, 0.5f);
    run(*p, note, note);
    const auto draws = p->readings().draws.load();
    std::array<float, 6> delays{};
    for (int v = 0; v < 6; ++v)
        delays[static_cast<std::size_t>(v)] = p->readings().delays[static_cast<std::size_t>(v)].load();

    setParam(*p, "bypass", 1.0f);
    const auto loud = sine(330.0, 0.3, 1.5f); // above the limiter's ceiling: the limiter rests while bypassed
    FixedPlayHead head;
    head.info.setBpm(150.0);
    p->setPlayHead(&head);
    const auto out = run(*p, loud, loud);
    p->setPlayHead(nullptr);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], loud);
    EXPECT_EQ(out[1], loud) << "a mono input reaches both sides";
    EXPECT_EQ(p->readings().draws.load(), draws);
    EXPECT_EQ(p->engine().drawCount(), draws) << "the engine did not run";
    EXPECT_TRUE(p->readings().hostTempo.load()) << "the tempo is taken before the bypass test";
    EXPECT_FLOAT_EQ(p->readings().tempo.load(), 150.0f);
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(p->readings().delays[static_cast<std::size_t>(v)].load(), delays[static_cast<std::size_t>(v)]);

    // A tap while bypassed and without a host reaches the readout at the next block.
    p->registerTap(1000.0);
    p->registerTap(1500.0);
    run(*p, loud, loud);
    EXPECT_FALSE(p->readings().hostTempo.load());
    EXPECT_FLOAT_EQ(p->readings().tempo.load(), 120.0f);
}

TEST(FennickProcessor, MonoBuses)
{
    const auto in = sine(330.0, 0.6, 0.4f);
    // A mono input feeding a stereo output: the dry left is heard on both sides, the same as a stereo input
    // with the signal on both.
    auto monoIn = makeProcessor(Set::mono(), Set::stereo());
    auto both = makeProcessor(Set::stereo(), Set::stereo());
    const auto a = run(*monoIn, in, in);
    const auto b = run(*both, in, in);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    auto dryOnly = makeProcessor(Set::mono(), Set::stereo());
    setParam(*dryOnly, "mix", 0.0f);
    run(*dryOnly, in, in); // the wet glide reaches 0
    const auto dry = run(*dryOnly, in, in);
    EXPECT_EQ(dry[0], in);
    EXPECT_EQ(dry[1], in);

    // A mono output is the engine's left result (the voices are panned, so a mean would be another sound).
    auto monoOut = makeProcessor(Set::mono(), Set::mono());
    const auto m = run(*monoOut, in, in);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], b[0]);
    EXPECT_NE(b[0], b[1]);
}

TEST(FennickProcessor, ProgramsWriteTheirRowAndLeaveBypassAlone)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getName(), "Fennick");
    EXPECT_EQ(p->getNumPrograms(), 12);
    EXPECT_EQ(p->getProgramName(8), "Tolsk");
    EXPECT_EQ(p->getProgramName(12), "");
    EXPECT_DOUBLE_EQ(p->getTailLengthSeconds(), 2.0);
    setParam(*p, "bypass", 1.0f);
    p->setCurrentProgram(8);
    EXPECT_EQ(p->getCurrentProgram(), 8);
    for (const auto& [id, value] : std::vector<std::pair<const char*, float>>{
             {"scatter", 0.95f}, {"detune", 0.4f}, {"orbit", 1.0f}, {"timbre", 0.6f}, {"width", 1.0f}, {"mix", 0.9f}})
        EXPECT_NEAR(param(*p, id), value, 1.0e-6f) << id;
    for (const auto& [id, normalised] :
         std::vector<std::pair<const char*, float>>{{"entry", 1.0f}, {"time", 0.0f}, {"blend", 1.0f}})
        EXPECT_EQ(p->apvts.getParameter(id)->getValue(), normalised) << id;
    EXPECT_EQ(param(*p, "bypass"), 1.0f);

    for (const int bad : {12, -1})
    {
        p->setCurrentProgram(bad);
        EXPECT_EQ(p->getCurrentProgram(), 8);
    }
}

TEST(FennickState, TheTreeComesBackAndForeignBlocksChangeNothing)
{
    auto p = makeProcessor();
    setParam(*p, "scatter", 0.61f);
    setParam(*p, "time", 2.0f);
    setParam(*p, "blend", 1.0f);
    p->registerTap(1000.0);
    p->registerTap(1400.0);
    juce::MemoryBlock block;
    p->getStateInformation(block);

    auto q = makeProcessor();
    load(*q, block);
    EXPECT_FLOAT_EQ(param(*q, "scatter"), 0.61f);
    EXPECT_EQ(param(*q, "time"), 2.0f);
    EXPECT_EQ(param(*q, "blend"), 1.0f);
    EXPECT_FLOAT_EQ(q->manualTempo(), 110.0f) << "the tapped tempo is not saved";

    auto foreign = stateOf({{"scatter", "0.1"}});
    static_cast<char*>(foreign.getData())[8] ^= 0x55;
    load(*q, foreign);
    juce::XmlElement other("OTHER");
    other.setAttribute("scatter", 0.2);
    juce::MemoryBlock otherBlock;
    juce::AudioProcessor::copyXmlToBinary(other, otherBlock);
    load(*q, otherBlock);
    EXPECT_FLOAT_EQ(param(*q, "scatter"), 0.61f);
}

TEST(FennickProcessor, ProcessBlockAllocatesNothing)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    // Notes of 80 ms every 100 ms: once the slow envelope has risen, each one draws a new scatter.
    std::vector<float> in;
    for (int note = 0; note < 30; ++note)
    {
        const auto n = sine(220.0, 0.08, 0.6f);
        in.insert(in.end(), n.begin(), n.end());
        in.insert(in.end(), 960, 0.0f);
    }
    for (const Set& out : {Set::stereo(), Set::mono()})
        for (const int hostBlock : {kBlock, 4 * kBlock})
        {
            auto p = makeProcessor(out, out, true);
            setParam(*p, "time", 1.0f);
            juce::AudioBuffer<float> buffer(2, hostBlock);
            juce::MidiBuffer midi;
            std::size_t allocations = 0;
            for (std::size_t at = 0; at + std::size_t(hostBlock) <= in.size(); at += std::size_t(hostBlock))
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom(c, 0, in.data() + at, hostBlock);
                tolvane::test::AllocationGuard guard;
                p->processBlock(buffer, midi);
                allocations += guard.allocations();
            }
            EXPECT_GE(p->readings().draws.load(), 10u) << "the notes drew";
            EXPECT_EQ(allocations, 0u) << out.getDescription() << ", host block " << hostBlock;
        }
}
