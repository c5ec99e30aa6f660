// The processor around the tremolo: tempo sync and the host's position, the mono output, bypass, programs
// and an audio thread that allocates nothing.
#include "tests/plugins/pellwyn/ProcessorSupport.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using namespace tolvane::test::pellwyn_processor;

class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

std::vector<float> sine(double hz, double seconds, float amplitude)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(i) / kRate));
    return x;
}
} // namespace

TEST(PellwynProcessor, SyncedRatePicksItsDivisionAtTheHostTempo)
{
    // 0.45 as a float is just below 4.5 tenths: "1/8.", not "1/4T".
    struct Case
    {
        float rate;
        const char* division;
        float cyclesPerBeat;
    };
    const std::vector<float> silence(kBlock, 0.0f);
    for (const auto c : {Case{0.45f, "1/8.", 1.3333f}, Case{1.0f, "1/32", 8.0f}, Case{0.0f, "1/1", 0.25f},
                         Case{0.5f, "1/4T", 1.5f}, Case{0.6f, "1/8", 2.0f}})
    {
        auto p = makeProcessor();
        FixedPlayHead head;
        head.info.setBpm(90.0);
        p->setPlayHead(&head);
        setParam(*p, "sync", 1.0f);
        setParam(*p, "rate", c.rate);
        run(*p, silence, silence);
        EXPECT_FLOAT_EQ(p->engine().params.syncedRate, 1.5f * c.cyclesPerBeat) << c.division;
        EXPECT_EQ(p->lastHostPhase(), -1.0f) << "a stopped host imposes no phase";
        p->setPlayHead(nullptr);
    }

    auto p = makeProcessor();
    setParam(*p, "rate", 0.45f);
    run(*p, silence, silence);
    EXPECT_EQ(p->engine().params.syncedRate, -1.0f) << "sync off runs on the rate knob";
}

TEST(PellwynProcessor, StandaloneSyncRunsFreeAt120Bpm)
{
    // The stand-alone program's play head has no tempo and no position: 2 beats a second, measured.
    auto p = makeProcessor(Set::stereo(), Set::stereo(), true);
    setParam(*p, "sync", 1.0f);
    setParam(*p, "rate", 0.6f); // "1/8": 2 cycles a beat, 4 Hz
    setParam(*p, "depth", 1.0f);
    setParam(*p, "stereo", 0.0f);
    const std::vector<float> half(static_cast<std::size_t>(kRate), 0.5f);
    const auto out = run(*p, half, half);
    EXPECT_EQ(p->lastTempo(), 120.0);
    std::vector<std::size_t> ups;
    for (std::size_t i = 1; i < out[0].size(); ++i)
        if (out[0][i - 1] < 0.25f && out[0][i] >= 0.25f)
            ups.push_back(i);
    ASSERT_GE(ups.size(), 3u);
    EXPECT_NEAR(double(ups.back() - ups.front()) / double(ups.size() - 1), 12000.0, 2.0);
}

TEST(PellwynProcessor, APlayingHostSetsPhaseAndCycleAtEachBlock)
{
    auto p = makeProcessor();
    FixedPlayHead head;
    head.info.setBpm(120.0);
    head.info.setPpqPosition(2.25);
    head.info.setIsPlaying(true);
    p->setPlayHead(&head);
    setParam(*p, "sync", 1.0f);
    setParam(*p, "rate", 0.3f); // "1/4": one cycle a beat
    setParam(*p, "depth", 1.0f);
    setParam(*p, "stereo", 0.0f);
    const std::vector<float> one(kBlock, 1.0f);
    for (int block = 0; block < 3; ++block) // the same position every block: the same start every block
    {
        const auto out = run(*p, one, one);
        EXPECT_FLOAT_EQ(p->lastHostPhase(), 0.25f);
        EXPECT_EQ(p->lastHostCycle(), 2);
        EXPECT_NEAR(out[0][0], 1.0f, 1e-5f) << "the sine's loud point at a quarter cycle";
        EXPECT_NEAR(p->engine().phase(), 0.25f + 64.0f * 2.0f / 48000.0f, 1e-5f);
        EXPECT_EQ(p->engine().cycle(), 2);
    }

    // A host block four times the prepared size: the position holds for its start, the later pieces run on.
    const std::vector<float> four(kBlock * 4, 1.0f);
    tolvane::test::pedal_run::run(*p, four, four, kBlock * 4);
    EXPECT_NEAR(p->engine().phase(), 0.25f + 256.0f * 2.0f / 48000.0f, 1e-5f);
    EXPECT_EQ(p->engine().cycle(), 2);

    // Nine and a half beats of "1/16T" (6 a beat): 57 cycles, cycle 57 mod 4 = 1, phase 0.
    setParam(*p, "rate", 0.9f);
    head.info.setPpqPosition(9.5);
    run(*p, one, one);
    EXPECT_EQ(p->lastHostCycle(), 1);
    EXPECT_FLOAT_EQ(p->lastHostPhase(), 0.0f);

    head.info.setPpqPosition(-1.0); // before the song's start: free running
    run(*p, one, one);
    EXPECT_EQ(p->lastHostPhase(), -1.0f);
    EXPECT_EQ(p->lastHostCycle(), -1);
    p->setPlayHead(nullptr);
}

TEST(PellwynProcessor, MonoOutputAtHalfMixIsHalfDryHalfWet)
{
    // The sweep is off on a mono output; the wet signal is what the stereo pedal plays at mix 1 without it.
    const auto x = sine(330.0, 0.5, 0.4f);
    auto wet = makeProcessor(Set::mono(), Set::stereo());
    setParam(*wet, "stereo", 0.0f);
    setParam(*wet, "blend", 0.5f);
    const auto full = run(*wet, x, x);

    auto mono = makeProcessor(Set::mono(), Set::mono());
    setParam(*mono, "stereo", 1.0f);
    setParam(*mono, "blend", 0.5f);
    setParam(*mono, "mix", 0.5f);
    const auto out = run(*mono, x, x);
    EXPECT_EQ(mono->engine().params.stereo, 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(out[0][i], 0.5f * x[i] + 0.5f * full[0][i], 2e-6f) << i;
}

TEST(PellwynProcessor, BypassPassesTheInputToBothSides)
{
    const auto x = sine(220.0, 0.1, 0.3f);
    auto p = makeProcessor(Set::mono(), Set::stereo());
    setParam(*p, "bypass", 1.0f);
    const auto out = run(*p, x, x);
    EXPECT_EQ(out[0], x);
    EXPECT_EQ(out[1], x);
}

TEST(PellwynProcessor, ProgramsWriteTheirRowAndLeaveSyncAndBypass)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getName(), "Pellwyn");
    EXPECT_EQ(p->getNumPrograms(), 21);
    EXPECT_EQ(p->getTailLengthSeconds(), 0.0);
    setParam(*p, "sync", 1.0f);
    setParam(*p, "bypass", 1.0f);
    p->setCurrentProgram(20);
    EXPECT_EQ(p->getProgramName(20), "Harmonic Gallop");
    EXPECT_EQ(p->getCurrentProgram(), 20);
    EXPECT_NEAR(param(*p, "rate"), 0.8f, 1e-6f);
    EXPECT_NEAR(param(*p, "crossover"), 0.42f, 1e-6f);
    EXPECT_EQ(param(*p, "wave"), 2.0f);
    EXPECT_EQ(param(*p, "width"), 2.0f);
    EXPECT_EQ(param(*p, "rhythm"), 1.0f);
    EXPECT_EQ(param(*p, "sync"), 1.0f);
    EXPECT_EQ(param(*p, "bypass"), 1.0f);

    for (const int outside : {21, -1})
    {
        p->setCurrentProgram(outside);
        EXPECT_EQ(p->getCurrentProgram(), 20);
        EXPECT_NEAR(param(*p, "rate"), 0.8f, 1e-6f);
    }
    EXPECT_EQ(p->getProgramName(21), "");
}

TEST(PellwynProcessor, ProcessBlockAllocatesNothing)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const auto in = sine(220.0, 0.2, 0.3f);
    FixedPlayHead head;
    head.info.setBpm(133.0);
    head.info.setPpqPosition(3.7);
    head.info.setIsPlaying(true);
    for (const Set& out : {Set::stereo(), Set::mono()})
        for (const bool synced : {false, true})
        {
            auto p = makeProcessor(out, out, true);
            p->setPlayHead(&head);
            setParam(*p, "sync", synced ? 1.0f : 0.0f);
            setParam(*p, "blend", 1.0f);
            setParam(*p, "stereo", 1.0f);
            setParam(*p, "wave", 2.0f);
            setParam(*p, "rhythm", 1.0f);
            juce::AudioBuffer<float> buffer(2, kBlock);
            juce::MidiBuffer midi;
            std::size_t allocations = 0;
            for (int b = 0; b < 100; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom(c, 0, in.data() + std::size_t(b % 100) * kBlock, kBlock);
                if (b == 50)
                    setParam(*p, "bypass", 1.0f);
                tolvane::test::AllocationGuard guard;
                p->processBlock(buffer, midi);
                allocations += guard.allocations();
            }
            EXPECT_EQ(allocations, 0u) << (out == Set::mono() ? "mono" : "stereo") << (synced ? " synced" : " free");
            p->setPlayHead(nullptr);
        }
}
