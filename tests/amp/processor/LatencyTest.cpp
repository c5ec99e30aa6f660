// The latency rule, its wiring into the processor, and the rig parameter record.
#include "amp/processor/Latency.h"
#include "tests/amp/processor/ProcessorHarness.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using vantrel::LatencyInputs;
using vantrel::planLatency;
using vantrel::test::ClockedProcessor;
using vantrel::test::FakeModel;
using vantrel::test::installAmp;
using vantrel::test::runMessageLoop;
using vantrel::test::setParameter;

LatencyInputs standAlone(int latencyA)
{
    LatencyInputs in;
    in.ampLatencyA = latencyA;
    in.ampOn = true;
    in.engaged = true;
    return in;
}

/** Rig B with its own, slower amp (100 samples against rig A's `latencyA`), in stereo. */
LatencyInputs twoRigs(bool compensated, int lag, int latencyA = 0)
{
    LatencyInputs in = standAlone(latencyA);
    in.compensated = compensated;
    in.rigBOwnAmp = true;
    in.ampLatencyB = 100;
    in.lag = lag;
    return in;
}

TEST(Latency, StandAloneOneAmpReportsWhatTheActivePathDelays)
{
    LatencyInputs in = standAlone(32);
    EXPECT_EQ(planLatency(in).reported, 32);
    EXPECT_EQ(planLatency(in).compensatedLatency, 0);
    EXPECT_EQ(planLatency(in).ampOffDelay, 0);
    in.engaged = false;
    EXPECT_EQ(planLatency(in).reported, 0);
    in.engaged = true;
    in.ampOn = false;
    EXPECT_EQ(planLatency(in).reported, 0);
}

TEST(Latency, ACompensatingHostSeesOneFixedLatencyWhateverTheLag)
{
    EXPECT_EQ(vantrel::alignmentMargin(48000.0), 54);
    for (const int lag : {-30, 0, 40, 154, 500})
    {
        const auto plan = planLatency(twoRigs(true, lag));
        EXPECT_EQ(plan.maxLead, 154) << lag;
        EXPECT_EQ(plan.reported, 154) << lag;
        EXPECT_EQ(plan.compensatedLatency, 154) << lag;
    }
    EXPECT_EQ(planLatency(twoRigs(true, 154)).delayA, 154);
    EXPECT_EQ(planLatency(twoRigs(true, 154)).delayB, 0);
    EXPECT_EQ(planLatency(twoRigs(true, 0)).delayA, 154);
    EXPECT_EQ(planLatency(twoRigs(true, 0)).delayB, 154);
    // Rig A's own latency follows the dry signal and the signal around its switched-off amp.
    const auto slowA = planLatency(twoRigs(true, 0, 3000));
    EXPECT_EQ(slowA.dryLatency, 2048);
    EXPECT_EQ(slowA.ampOffDelay, 3000);
    EXPECT_EQ(slowA.reported, 3000 + 54);
}

TEST(Latency, StandAloneRigDelaysFollowTheMode)
{
    struct Case
    {
        const char* what;
        bool ownAmp, twoAmps;
        int lag, delayA, delayB, reported;
    };
    const Case cases[] = {
        {"two amps, lag 40", true, true, 40, 40, 0, 40 + 32},
        {"two players, lag 40", true, false, 40, 0, 0, 32},
        {"two players, lag -30", true, false, -30, 0, 30, 32},
        {"copies of rig A, lag 40", false, true, 40, 0, 0, 32},
        {"copies of rig A, lag -30", false, true, -30, 0, 30, 32},
    };
    for (const Case& c : cases)
    {
        LatencyInputs in = twoRigs(false, c.lag, 32);
        in.rigBOwnAmp = c.ownAmp;
        in.twoAmps = c.twoAmps;
        const auto plan = planLatency(in);
        EXPECT_EQ(plan.maxLead, c.ownAmp ? 100 - 32 + 54 : 0) << c.what;
        EXPECT_EQ(plan.delayA, c.delayA) << c.what;
        EXPECT_EQ(plan.delayB, c.delayB) << c.what;
        EXPECT_EQ(plan.reported, c.reported) << c.what;
    }
}

// refreshLatency stores what the rule decides where the dual rig and the host read it.
TEST(Latency, RefreshStoresTheDelaysAndReportsToTheHost)
{
    ClockedProcessor processor;
    processor.setDryDelayMode(1);
    processor.setPlayConfigDetails(2, 2, 48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    installAmp(processor, 0, std::make_unique<FakeModel>(32));
    installAmp(processor, 1, std::make_unique<FakeModel>(132));
    Probe::rig(processor).rigBOwnAmp = true;
    vantrel::RigAlign measured;
    measured.lag = 40;
    Probe::rig(processor).storedAlignment.publish(measured);

    processor.refreshLatency();

    const auto& stored = Probe::rig(processor).storedAlignment.alignment;
    EXPECT_EQ(stored.delayA, 154);
    EXPECT_EQ(stored.delayB, 114);
    EXPECT_EQ(Probe::rig(processor).dryLatency.load(), 32);
    EXPECT_TRUE(Probe::rig(processor).hostCompensated.load());
    EXPECT_EQ(Probe::rig(processor).engineA.ampOffDelay.load(), 32);
    EXPECT_EQ(processor.latencySamples(), 154 + 32);
    EXPECT_EQ(processor.getLatencySamples(), 154 + 32);
}

// In the stand-alone program the report follows "engaged" and "ampon" through the asynchronous update; only the
// switches that change a chain ask for a new alignment.
TEST(Latency, ParameterChangesRefreshTheLatencyAtTheNextUpdate)
{
    ClockedProcessor processor;
    processor.setPlayConfigDetails(2, 2, 48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    installAmp(processor, 0, std::make_unique<FakeModel>(32));
    processor.refreshLatency();
    ASSERT_EQ(processor.getLatencySamples(), 32);

    setParameter(processor, "engaged", 0.0f);
    EXPECT_FALSE(Probe::remeasurePending(processor).load());
    runMessageLoop();
    EXPECT_EQ(processor.getLatencySamples(), 0);

    setParameter(processor, "engaged", 1.0f);
    setParameter(processor, "ampon", 0.0f);
    EXPECT_TRUE(Probe::remeasurePending(processor).load());
    runMessageLoop();
    EXPECT_FALSE(Probe::remeasurePending(processor).load());
    EXPECT_EQ(processor.getLatencySamples(), 0);

    setParameter(processor, "ampon", 1.0f);
    runMessageLoop();
    EXPECT_EQ(processor.getLatencySamples(), 32);
}

TEST(RigParams, ValuesAreReadWithTheirConversions)
{
    ClockedProcessor processor;
    const auto set = [&](const char* id, float value)
    { processor.parameterTree().getRawParameterValue(id)->store(value); };

    struct SecondCase
    {
        float value;
        bool twoAmps, twoPlayers;
    };
    for (const SecondCase c : {SecondCase{1.5f, false, true}, SecondCase{0.5f, false, false},
                               SecondCase{1.0f, true, false}, SecondCase{2.5f, false, true}})
    {
        set("second", c.value);
        EXPECT_EQ(processor.rigParams().twoAmps, c.twoAmps) << c.value;
        EXPECT_EQ(processor.rigParams().twoPlayers, c.twoPlayers) << c.value;
    }

    set("time", 8.00005f);
    set("attack", 1.5f);
    set("bass", 0.00009f);
    set("trebleb", -0.5f);
    set("gate", 2.0f);
    set("normalise", 0.0f);
    set("split", 1.0f);
    const auto p = processor.rigParams();
    EXPECT_EQ(p.time, 8.0f);
    EXPECT_EQ(p.attack, 1.5f);
    EXPECT_EQ(p.bass, 0.0f);
    EXPECT_EQ(p.trebleB, -0.5f);
    EXPECT_EQ(p.gate, 2);
    EXPECT_FALSE(p.normalise);
    EXPECT_TRUE(p.split);
    EXPECT_FLOAT_EQ(p.spread, 0.7f);
    EXPECT_EQ(p.input, 0.5f);
}

} // namespace
