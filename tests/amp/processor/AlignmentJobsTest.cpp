// The rig alignment jobs, driven the way the program drives them: slots and switches set, a remeasure requested,
// the message loop run while the aligner thread measures. Models come from a loader the test controls, so it can
// see which files a measurement reads, shape what it finds and hold it back at will.
#include "tests/amp/processor/ProcessorHarness.h"
#include "tests/amp/processor/VantrelProcessorProbe.h"

#include <chrono>
#include <cstdint>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

using Probe = vantrel::VantrelProcessorProbe;

namespace
{
using vantrel::DualRig;
using vantrel::LoadResult;
using vantrel::RigAlign;
using vantrel::test::ClockedProcessor;
using vantrel::test::FakeModel;
using vantrel::test::Host;
using vantrel::test::installAmp;
using vantrel::test::setParameter;

/** A model that scales its input and delays it by whole samples. */
class ShiftModel final : public vantrel::Model
{
public:
    ShiftModel(float gainToApply, int delaySamples) : gain(gainToApply), delay(delaySamples)
    {
        modelInfo.name = "shift.nam";
        modelInfo.format = "NAM";
    }

    void reset(double, int) override { history.assign(static_cast<std::size_t>(delay), 0.0f); }

    void process(const float* in, float* out, int numSamples) noexcept override
    {
        for (int i = 0; i < numSamples; ++i)
        {
            history.push_back(gain * in[i]);
            out[i] = history.front();
            history.pop_front();
        }
    }

    const vantrel::ModelInfo& info() const noexcept override { return modelInfo; }

private:
    float gain;
    int delay;
    std::deque<float> history;
    vantrel::ModelInfo modelInfo;
};

/** What the test's model files are and what the aligner read of them. Shared with the jobs' loader copies. */
struct Files
{
    struct Shape
    {
        float gain = 1.0f;
        int delay = 0;
    };

    std::mutex mutex;
    std::vector<std::string> loaded;
    std::map<std::string, Shape> shapes;

    /** The load with this index (0 first) signals `entered` once it has taken its file's shape, then waits for
        `release` (or `holdMillis`, when above 0). */
    std::size_t holdCall = SIZE_MAX;
    int holdMillis = 0;
    juce::WaitableEvent entered{true}, release{true};

    std::vector<std::string> reads()
    {
        const std::lock_guard lock(mutex);
        return loaded;
    }

    std::size_t count() { return reads().size(); }
};

DualRig::ModelLoader loaderFor(std::shared_ptr<Files> files)
{
    return [files](const std::string& path)
    {
        std::size_t index = 0;
        Files::Shape shape;
        {
            const std::lock_guard lock(files->mutex);
            index = files->loaded.size();
            files->loaded.push_back(path);
            if (const auto found = files->shapes.find(path); found != files->shapes.end())
                shape = found->second;
        }
        if (index == files->holdCall)
        {
            files->entered.signal();
            if (files->holdMillis > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(files->holdMillis));
            else
                files->release.wait(10000);
        }
        LoadResult result;
        result.status = LoadResult::kBuilt;
        result.model = std::make_unique<ShiftModel>(shape.gain, shape.delay);
        return result;
    };
}

/** A processor whose alignment jobs read the test's files. */
class AligningProcessor : public ClockedProcessor
{
public:
    explicit AligningProcessor(std::shared_ptr<Files> testFiles) : files(std::move(testFiles))
    {
        alignmentLoader = loaderFor(files);
    }

    /** Rig A plays "a.nam" and rig B's live engine a copy of it; nothing is measured yet. */
    void fillRigA()
    {
        Probe::slotPath(*this)[0] = "a.nam";
        installAmp(*this, 1, std::make_unique<FakeModel>());
    }

    std::uint64_t publications() const { return Probe::rig(*this).storedAlignment.alignmentSerial; }
    const RigAlign& stored() const { return Probe::rig(*this).storedAlignment.alignment; }

    std::shared_ptr<Files> files;
};

/** Runs the message loop until `done` holds (false after 10 s). */
bool runUntil(const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

void runFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

/** Plays `seconds` of a 220 Hz tone of `level` through the host (0: silence), in blocks. */
void play(Host& host, double seconds, float level)
{
    const int n = static_cast<int>(seconds * host.rate);
    host.render([&](int t) { return level * std::sin(2.0f * juce::MathConstants<float>::pi * 220.0f * t / 48000.0f); },
                0,
                n);
}

// With no amp in rig A, or nothing in rig B's amp stage, there is nothing to line up: the neutral record is
// published at once and no job reads any file.
TEST(AlignmentJobs, NothingToLineUpPublishesTheNeutralRecord)
{
    for (const bool amp : {false, true})
    {
        auto files = std::make_shared<Files>();
        AligningProcessor processor(files);
        if (amp)
            Probe::slotPath(processor)[0] = "a.nam"; // rig B's engine stays empty
        RigAlign old;
        old.lag = 40;
        old.polarity = -1.0f;
        old.gainB = 2.0f;
        old.valid = true;
        Probe::rig(processor).storedAlignment.publish(old);
        const auto before = processor.publications();
        const int counter = processor.stateRevision();

        processor.requestRemeasure();
        vantrel::test::runMessageLoop();

        EXPECT_EQ(processor.publications(), before + 1) << amp;
        EXPECT_EQ(processor.stored().lag, 0);
        EXPECT_EQ(processor.stored().delayA, 0);
        EXPECT_EQ(processor.stored().delayB, 0);
        EXPECT_EQ(processor.stored().polarity, 1.0f);
        EXPECT_EQ(processor.stored().gainB, 1.0f);
        EXPECT_FALSE(processor.stored().valid);
        EXPECT_GT(processor.stateRevision(), counter);
        EXPECT_EQ(Probe::measureGeneration(processor), 1);
        runFor(100);
        EXPECT_EQ(files->count(), 0u);
    }
}

// Each chain reads what its slots and switches say: the cabinet only while it is switched in, no amp file while
// the amp is switched off, and rig B copies rig A's chain while it has no amp of its own.
TEST(AlignmentJobs, ChainsFollowTheSlotsAndSwitches)
{
    const struct
    {
        const char* name;
        bool ownB;
        std::vector<std::pair<const char*, float>> switches;
        std::vector<std::string> reads;
    } cases[] = {
        {"copy of rig A", false, {}, {"a.nam", "a.wav", "a.nam", "a.wav"}},
        {"cabinet off", false, {{"cabon", 0.0f}}, {"a.nam", "a.nam"}},
        {"amp off", false, {{"ampon", 0.0f}}, {"a.wav", "a.wav"}},
        {"own rig B", true, {}, {"a.nam", "a.wav", "b.nam", "b.wav"}},
        {"own rig B, its cabinet off", true, {{"cabonb", 0.0f}}, {"a.nam", "a.wav", "b.nam"}},
        {"own rig B, its amp off", true, {{"amponb", 0.0f}}, {"a.nam", "a.wav", "b.wav"}},
    };
    for (const auto& c : cases)
    {
        auto files = std::make_shared<Files>();
        AligningProcessor processor(files);
        processor.fillRigA();
        Probe::slotPath(processor)[1] = "a.wav";
        if (c.ownB)
        {
            Probe::slotPath(processor)[2] = "b.nam";
            Probe::slotPath(processor)[3] = "b.wav";
            Probe::rig(processor).rigBOwnAmp = true;
        }
        for (const auto& [id, value] : c.switches)
            setParameter(processor, id, value);
        processor.requestRemeasure();

        ASSERT_TRUE(runUntil([&] { return processor.publications() == 1; })) << c.name;
        EXPECT_EQ(files->reads(), c.reads) << c.name;
        EXPECT_TRUE(processor.stored().valid) << c.name;
    }
}

// The switches that change a chain ask for a measurement; "engaged" and "second" only refresh the latency. A burst
// of requests before the asynchronous update runs gives one measurement.
TEST(AlignmentJobs, OnlyChainChangesAskForAMeasurement)
{
    const struct
    {
        const char* id;
        float value;
        bool measures;
    } cases[] = {
        {"engaged", 0.0f, false}, {"second", 1.0f, false}, {"cabon", 0.0f, true},
        {"ampon", 0.0f, true},    {"amponb", 0.0f, true},  {"cabonb", 0.0f, true},
    };
    for (const auto& c : cases)
    {
        auto files = std::make_shared<Files>();
        AligningProcessor processor(files);
        processor.fillRigA();
        Probe::slotPath(processor)[1] = "a.wav";
        setParameter(processor, c.id, c.value);
        if (c.measures)
        {
            ASSERT_TRUE(runUntil([&] { return processor.publications() == 1; })) << c.id;
        }
        runFor(300);
        EXPECT_EQ(Probe::measureGeneration(processor), c.measures ? 1 : 0) << c.id;
        EXPECT_EQ(processor.publications(), c.measures ? 1u : 0u) << c.id;
        EXPECT_EQ(files->count() > 0, c.measures) << c.id;
    }

    auto files = std::make_shared<Files>();
    AligningProcessor processor(files);
    processor.fillRigA();
    processor.requestRemeasure();
    setParameter(processor, "cabon", 0.0f);
    processor.requestRemeasure();
    ASSERT_TRUE(runUntil([&] { return processor.publications() == 1; }));
    runFor(300);
    EXPECT_EQ(Probe::measureGeneration(processor), 1);
    EXPECT_EQ(files->count(), 2u);
    EXPECT_EQ(processor.publications(), 1u);
}

// A measurement that finishes after a newer one was started describes rigs that are gone: only the newer result is
// published.
TEST(AlignmentJobs, AStaleResultIsDropped)
{
    // The first measurement finds rig B at half level (gain 2), the second at double level (gain 0.5). The first
    // job waits inside its load of rig B's file, so by the time it finishes the second has been started.
    auto files = std::make_shared<Files>();
    files->shapes["b.nam"] = {0.5f, 0};
    files->holdCall = 1;
    AligningProcessor processor(files);
    processor.fillRigA();
    Probe::slotPath(processor)[2] = "b.nam";
    Probe::rig(processor).rigBOwnAmp = true;

    processor.requestRemeasure();
    ASSERT_TRUE(runUntil([&] { return files->entered.wait(0); }));
    {
        const std::lock_guard lock(files->mutex);
        files->shapes["b.nam"] = {2.0f, 0};
    }
    processor.requestRemeasure();
    ASSERT_TRUE(runUntil([&] { return Probe::measureGeneration(processor) == 2; }));
    files->release.signal();

    ASSERT_TRUE(runUntil([&] { return files->count() == 4 && processor.publications() == 1; }));
    runFor(300);
    EXPECT_EQ(processor.publications(), 1u);
    EXPECT_NEAR(processor.stored().gainB, 0.5f, 1e-3f) << "the newer measurement is the one published";
    EXPECT_FALSE(Probe::measuredFromPlaying(processor));
}

// The processor goes while a measurement runs: destruction waits for the job, and the completion the job posts
// afterwards finds the processor gone and does nothing.
TEST(AlignmentJobs, AResultArrivingAfterTheProcessorIsGoneIsIgnored)
{
    auto files = std::make_shared<Files>();
    files->holdCall = 0;
    files->holdMillis = 300;
    auto processor = std::make_unique<AligningProcessor>(files);
    processor->fillRigA();
    processor->requestRemeasure();
    ASSERT_TRUE(runUntil([&] { return files->entered.wait(0); }));

    processor.reset();
    EXPECT_EQ(files->count(), 2u) << "the running measurement was waited for";

    // Another processor goes on working while the orphaned completion is delivered.
    auto other = std::make_shared<Files>();
    AligningProcessor survivor(other);
    survivor.fillRigA();
    survivor.requestRemeasure();
    ASSERT_TRUE(runUntil([&] { return survivor.publications() == 1; }));
    runFor(200);
    EXPECT_EQ(survivor.publications(), 1u);
}

// Recent playing with enough of it in the last 2.5 s is measured twice (the excerpt, then all of it), both under
// one generation; playing that ended earlier is measured once, whole.
TEST(AlignmentJobs, RecentPlayingIsMeasuredInOneOrTwoPasses)
{
    const struct
    {
        double silenceAfter;
        std::uint64_t publications;
    } cases[] = {{0.0, 2}, {2.5, 1}};
    for (const auto& c : cases)
    {
        auto files = std::make_shared<Files>();
        AligningProcessor processor(files);
        Host host(processor);
        host.prepare();
        processor.fillRigA();
        play(host, 4.0, 0.1f);
        play(host, c.silenceAfter, 0.0f);

        processor.requestRemeasure();
        ASSERT_TRUE(runUntil([&] { return processor.publications() == c.publications; })) << c.silenceAfter;
        runFor(300);
        EXPECT_EQ(processor.publications(), c.publications) << c.silenceAfter;
        EXPECT_EQ(files->count(), 2 * c.publications);
        EXPECT_EQ(Probe::measureGeneration(processor), 1);
        EXPECT_TRUE(Probe::measuredFromPlaying(processor));
        EXPECT_TRUE(processor.stored().fromPlaying);
    }
}

// After a measurement on the synthetic signal the retry timer looks for playing every second; the first tick that
// finds enough of it measures again with it, and a result from playing stops the timer.
TEST(AlignmentJobs, TheRetryTimerWaitsForPlaying)
{
    auto files = std::make_shared<Files>();
    AligningProcessor processor(files);
    Host host(processor);
    host.prepare();
    processor.fillRigA();

    processor.requestRemeasure();
    ASSERT_TRUE(runUntil([&] { return processor.publications() == 1; }));
    EXPECT_FALSE(Probe::measuredFromPlaying(processor));

    // Too little playing (2 s): the ticks find nothing to measure.
    play(host, 2.0, 0.1f);
    runFor(1300);
    EXPECT_EQ(Probe::measureGeneration(processor), 1);

    // Enough now: the next tick (within a second) measures again.
    play(host, 2.0, 0.1f);
    const auto played = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(runUntil([&] { return Probe::measureGeneration(processor) == 2; }));
    EXPECT_LT(juce::Time::getMillisecondCounter() - played, 1500u);
    ASSERT_TRUE(runUntil([&] { return processor.publications() == 3; })); // excerpt, then all of it
    EXPECT_TRUE(Probe::measuredFromPlaying(processor));

    // Stopped: more playing starts nothing.
    play(host, 1.0, 0.1f);
    runFor(1300);
    EXPECT_EQ(Probe::measureGeneration(processor), 2);

    // A synthetic result starts it again, and emptying rig A stops it.
    host.prepare(); // forgets the recording
    const auto reads = files->count();
    processor.requestRemeasure();
    ASSERT_TRUE(runUntil([&] { return processor.publications() == 4; }));
    EXPECT_EQ(files->count(), reads + 2) << "measured on the synthetic signal";
    EXPECT_FALSE(Probe::measuredFromPlaying(processor));
    Probe::slotPath(processor)[0].clear();
    processor.requestRemeasure();
    ASSERT_TRUE(runUntil([&] { return processor.publications() == 5; }));
    play(host, 4.0, 0.1f);
    runFor(1300);
    EXPECT_EQ(Probe::measureGeneration(processor), 4);
}

// The published delays follow the latency rule for the measured lag: a compensating host holds rig A back by the
// whole lead and rig B by what is left of it; the stand-alone program in "Two amps" holds rig A back by the lag.
TEST(AlignmentJobs, PublishedDelaysFollowTheLatencyRule)
{
    const struct
    {
        int dryDelayMode;
        int expectedDelayA, expectedDelayB, expectedLatency;
    } cases[] = {{1, 154, 124, 154}, {0, 30, 0, 30}};
    for (const auto& c : cases)
    {
        auto files = std::make_shared<Files>();
        files->shapes["b.nam"] = {1.0f, 30}; // rig B sounds 30 samples late
        AligningProcessor processor(files);
        processor.setDryDelayMode(c.dryDelayMode);
        Host host(processor);
        host.prepare();
        setParameter(processor, "second", 1.0f);
        Probe::slotPath(processor)[0] = "a.nam";
        Probe::slotPath(processor)[2] = "b.nam";
        Probe::rig(processor).rigBOwnAmp = true;
        installAmp(processor, 0, std::make_unique<FakeModel>(0));
        installAmp(processor, 1, std::make_unique<FakeModel>(100)); // lead: 100 + 54 samples at 48 kHz
        processor.requestRemeasure();

        ASSERT_TRUE(runUntil([&] { return processor.publications() == 1; }));
        EXPECT_EQ(processor.stored().lag, 30);
        EXPECT_EQ(processor.stored().delayA, c.expectedDelayA) << c.dryDelayMode;
        EXPECT_EQ(processor.stored().delayB, c.expectedDelayB) << c.dryDelayMode;
        EXPECT_EQ(processor.getLatencySamples(), c.expectedLatency) << c.dryDelayMode;
    }
}
} // namespace
