// Tinsmor's processor: the parameter texts, programs, tempo sync, the bypass through the parameter and the host,
// the limiter during the tail, the mono paths and the audio thread's allocations.
#include "tests/plugins/tinsmor/EngineSupport.h"
#include "tests/plugins/tinsmor/ProcessorSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using namespace tolvane::test::tinsmor_processor;
using tinsmor::TinsmorAudioProcessor;
using tolvane::test::tinsmor_engine::sine;

TEST(TinsmorProcessor, ValueTextTable)
{
    struct Case
    {
        int kind;
        float value;
        const char* text;
    };
    const std::vector<Case> cases{
        {1, 0.0f, "0.25x"},    {1, 0.25f, "0.50x"}, {1, 0.5f, "1.00x"},    {1, 0.75f, "2.12x"},   {1, 0.9599f, "4.00x"},
        {1, 0.96f, "SYNC"},    {1, 1.0f, "SYNC"},   {3, 0.0f, "CHOP 100"}, {3, 0.25f, "CHOP 50"}, {3, 0.5f, "OFF"},
        {3, 1.0f, "TAPE 100"}, {4, 0.0f, "OFF"},    {4, 0.001f, "1.5 s"},  {4, 0.5f, "4.2 s"},    {4, 1.0f, "12.0 s"},
        {5, 1.0f, "WET"},      {5, 0.995f, "100"},  {5, 0.125f, "12"},     {5, 0.005f, "0"},      {0, 0.5f, "50"},
        {2, 0.333f, "33"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tinsmor_ui::valueText(c.kind, c.value), juce::String(c.text)) << c.kind << " " << c.value;
}

TEST(TinsmorProcessor, DefaultsAndPrograms)
{
    auto p = makeProcessor();
    EXPECT_EQ(p->getName(), "Tinsmor");
    EXPECT_EQ(p->getTailLengthSeconds(), 12.0);
    EXPECT_FALSE(p->acceptsMidi());
    EXPECT_EQ(p->getNumPrograms(), 16);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(param(*p, "mode"), 1.0f);
    EXPECT_EQ(param(*p, "character"), 1.0f);
    EXPECT_EQ(param(*p, "cavern"), 0.0f);
    EXPECT_EQ(param(*p, "space"), 0.0f);
    for (const char* id : {"blend", "rate", "spread", "warp", "mix"})
        EXPECT_EQ(param(*p, id), 0.5f) << id;

    // A restored legacy value and the bypass: a program clears the first and leaves the second.
    tinsmor_state::V05 old = p->valuesNow();
    old.legacyWidth = 0.3f;
    old.legacyVoice = true;
    p->applyValues(old);
    setParam(*p, "bypass", 1.0f);
    p->setCurrentProgram(13);
    EXPECT_EQ(p->getCurrentProgram(), 13);
    EXPECT_EQ(p->getProgramName(13), "Tolsk Lenta");
    EXPECT_EQ(param(*p, "mode"), 1.0f);
    EXPECT_EQ(param(*p, "character"), 2.0f);
    EXPECT_EQ(param(*p, "cavern"), 0.0f);
    EXPECT_EQ(param(*p, "bloom"), 1.0f);
    EXPECT_NEAR(param(*p, "mix"), 0.58f, 1e-6f);
    EXPECT_NEAR(param(*p, "space"), 0.7f, 1e-6f);
    EXPECT_EQ(param(*p, "bypass"), 1.0f);
    EXPECT_FALSE(p->valuesNow().hasLegacy());
    EXPECT_TRUE(p->matchesFactoryPreset(13));

    p->setCurrentProgram(16);
    EXPECT_EQ(p->getCurrentProgram(), 13);
    EXPECT_EQ(p->getProgramName(16), "");
    EXPECT_TRUE(p->matchesFactoryPreset(13));
}

/** A play head with a fixed tempo and position. */
class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

TEST(TinsmorProcessor, SyncZoneFollowsTheHostTempo)
{
    struct Case
    {
        std::optional<double> bpm;
        double expected;
    };
    const std::vector<Case> cases{{15.0, 1.0 / 6.0}, {90.0, 0.75}, {400.0, 2.5},
                                  {120.0, 1.0},      {0.0, 1.0},   {std::nullopt, 1.0}};
    const std::vector<float> silence(kBlock, 0.0f);
    for (const Case& c : cases)
    {
        auto p = makeProcessor();
        FixedPlayHead head;
        if (c.bpm)
            head.info.setBpm(*c.bpm);
        head.info.setPpqPosition(5.0);
        head.info.setIsPlaying(true);
        p->setPlayHead(&head);
        setParam(*p, "rate", 0.97f);
        run(*p, silence, silence);
        EXPECT_NEAR(p->engine().params.syncRatio, c.expected, 1e-6) << (c.bpm ? *c.bpm : -1.0);
        EXPECT_EQ(p->engine().params.syncPpq, 5.0);

        head.info.setIsPlaying(false); // a stopped host gives no position
        run(*p, silence, silence);
        EXPECT_EQ(p->engine().params.syncPpq, -1.0);
        setParam(*p, "rate", 0.95f); // below the zone: free running
        run(*p, silence, silence);
        EXPECT_EQ(p->engine().params.syncRatio, 0.0f);
        p->setPlayHead(nullptr);
    }

    // The stand-alone program has no play head: 120 BPM, no position.
    auto p = makeProcessor(Set::stereo(), Set::stereo(), true);
    setParam(*p, "rate", 1.0f);
    run(*p, silence, silence);
    EXPECT_EQ(p->engine().params.syncRatio, 1.0f);
    EXPECT_EQ(p->engine().params.syncPpq, -1.0);
}

TEST(TinsmorProcessor, HostBypassEqualsTheParameterAndIsClearedAfterwards)
{
    const std::vector<float> in = sine(330.0, kRate, 1.0, 0.3f);
    auto byParameter = makeProcessor();
    auto byHost = makeProcessor();
    for (auto* p : {byParameter.get(), byHost.get()})
        setParam(*p, "space", 0.4f);
    const std::vector<float> first(in.begin(), in.begin() + 9600);
    const std::vector<float> rest(in.begin() + 9600, in.end());
    EXPECT_EQ(run(*byParameter, first, first), run(*byHost, first, first));
    setParam(*byParameter, "bypass", 1.0f);
    EXPECT_EQ(run(*byParameter, rest, rest), run(*byHost, rest, rest, true));
    EXPECT_TRUE(byHost->engine().bypassed);

    // The host's bypass lasted only for those blocks: the next plain block releases the pedal.
    run(*byHost, first, first);
    EXPECT_FALSE(byHost->engine().bypassed);
}

TEST(TinsmorProcessor, LimiterRunsThroughTheTailThenTheInputPassesUntouched)
{
    auto p = makeProcessor(Set::stereo(), Set::stereo(), true);
    const std::vector<float> loud = sine(200.0, kRate, 1.5, 2.0f);
    const std::vector<float> first(loud.begin(), loud.begin() + 4800);
    run(*p, first, first);
    setParam(*p, "bypass", 1.0f);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    bool tailSeen = false, heldSeen = false;
    for (std::size_t start = 4800; start + kBlock <= loud.size(); start += kBlock)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, loud.data() + start, kBlock);
        p->processBlock(buffer, midi);
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            peak = std::max(peak, buffer.getMagnitude(c, 0, kBlock));
        if (p->engine().fadingOut)
        {
            tailSeen = true;
            ASSERT_LE(peak, 0.98f + 1e-6f) << start;
        }
        else if (p->engine().bypassed)
        {
            heldSeen = true;
            for (int i = 0; i < kBlock; ++i)
                ASSERT_EQ(buffer.getSample(0, i), loud[start + std::size_t(i)]);
            EXPECT_EQ(p->limiter.gain(), 1.0);
        }
    }
    EXPECT_TRUE(tailSeen);
    EXPECT_TRUE(heldSeen);
}

TEST(TinsmorProcessor, MonoOutputCarriesTheLeftResultOfTheParkedImage)
{
    const std::vector<float> in = sine(250.0, kRate, 0.5, 0.3f);
    auto mono = makeProcessor(Set::mono(), Set::mono());
    std::unique_ptr<TinsmorAudioProcessor> stereo;
    {
        // A mono output parks the image; the stereo one is asked to do the same, so the two must agree.
        const tolvane::test::ScopedEnvironment park("TOLVANE_QC_PARK_IMAGE", "");
        stereo = makeProcessor();
    }
    EXPECT_TRUE(stereo->parkImageFlag);
    for (auto* p : {mono.get(), stereo.get()})
    {
        setParam(*p, "mode", 9.0f);
        setParam(*p, "space", 0.3f);
    }
    const auto a = run(*mono, in, in);
    const auto b = run(*stereo, in, in);
    EXPECT_TRUE(mono->engine().params.parkImage);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_NE(b[0], b[1]); // the room is stereo: the left result alone is not the mean
}

TEST(TinsmorProcessor, MonoInputIsHeardOnBothSidesAlsoWhenBypassed)
{
    const std::vector<float> in = sine(250.0, kRate, 0.2, 0.3f);
    auto p = makeProcessor(Set::mono(), Set::stereo());
    setParam(*p, "bypass", 1.0f);
    const auto out = run(*p, in, in);
    EXPECT_EQ(out[0], in);
    EXPECT_EQ(out[1], in);
}

TEST(TinsmorProcessor, ProcessBlockAllocatesNothing)
{
    if (!tolvane::test::AllocationGuard::countsCAllocations())
        GTEST_SKIP() << "the sanitizer runtime owns the C allocation functions";
    const std::vector<float> in = sine(220.0, kRate, 0.05, 0.3f);
    for (const Set& out : {Set::stereo(), Set::mono()})
    {
        auto p = makeProcessor(out, out, true);
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;
        // Blocks of the sine, each under the guard; the parameters are set between them, as a face would.
        const auto blocks = [&](int count, bool hostBypass = false)
        {
            for (int b = 0; b < count; ++b)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom(c, 0, in.data() + std::size_t(b % 30) * kBlock, kBlock);
                tolvane::test::AllocationGuard guard;
                if (hostBypass)
                    p->processBlockBypassed(buffer, midi);
                else
                    p->processBlock(buffer, midi);
                allocations += guard.allocations();
            }
        };
        setParam(*p, "space", 0.6f);
        setParam(*p, "warp", 1.0f);
        blocks(30);
        for (int mode = 0; mode < 10; ++mode)
            for (int character = 0; character < 3; ++character)
            {
                setParam(*p, "mode", float(mode));
                setParam(*p, "character", float(character));
                blocks(25); // a switch, crossfaded
            }
        setParam(*p, "warp", 0.0f);
        setParam(*p, "rate", 1.0f);
        blocks(20);
        p->setCurrentProgram(15); // a preset jump: two choruses and two rooms
        blocks(5);
        p->setCurrentProgram(11); // another while the old room rings
        blocks(40);
        setParam(*p, "bypass", 1.0f);
        blocks(10);
        setParam(*p, "bypass", 0.0f); // released mid-fade
        blocks(30);
        blocks(10, true);
        EXPECT_EQ(allocations, 0u) << out.getDescription();
    }
}

} // namespace
