#include "framework/jobs/Jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using tolvane::Jobs;

namespace
{
constexpr int kPatienceMs = 5000; // generous bounds: a test only reaches them when something is wrong

class JobsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Jobs::refuseThreadsForTesting(false);
        Jobs::shutdown();
    }
};

/** Records which thread lets go of it, and when. */
struct Capture
{
    Capture(std::atomic<std::thread::id>& where, juce::WaitableEvent& event) : releasedOn(&where), released(&event) {}
    Capture(const Capture&) = delete;

    std::atomic<std::thread::id>* releasedOn;
    juce::WaitableEvent* released;

    ~Capture()
    {
        releasedOn->store(std::this_thread::get_id());
        released->signal();
    }
};

TEST_F(JobsTest, BodyRunsOnItsOwnThreadAndReleasesItsCapturesThere)
{
    std::atomic<std::thread::id> ranOn{}, releasedOn{};
    std::atomic<bool> sawItself{false};
    juce::WaitableEvent released;

    // The job's body holds the only reference.
    Jobs::launch(
        [capture = std::make_shared<Capture>(releasedOn, released), &ranOn, &sawItself]
        {
            ranOn.store(std::this_thread::get_id());
            sawItself.store(Jobs::Job::currentRef() != nullptr);
        });

    ASSERT_TRUE(released.wait(kPatienceMs));
    EXPECT_NE(ranOn.load(), std::this_thread::get_id());
    EXPECT_EQ(releasedOn.load(), ranOn.load());
    EXPECT_TRUE(sawItself.load());
    EXPECT_EQ(Jobs::Job::currentRef(), nullptr);
}

TEST_F(JobsTest, FinishedJobsAreReapedByTheNextLaunchNotBefore)
{
    for (int i = 0; i < 20; ++i)
    {
        juce::WaitableEvent done;
        Jobs::launch([&done] { done.signal(); });
        ASSERT_TRUE(done.wait(kPatienceMs));
    }

    // Each launch reaps every job that has finished: soon only the newest is left.
    bool reaped = false;
    for (int i = 0; i < 500 && !reaped; ++i)
    {
        Jobs::launch({}); // an empty body is allowed
        reaped = Jobs::jobCount() == 1;
        if (!reaped)
            juce::Thread::sleep(10);
    }
    EXPECT_TRUE(reaped);

    // The last one stays, finished, until the next launch or shutdown.
    juce::Thread::sleep(20);
    EXPECT_EQ(Jobs::jobCount(), 1u);
    Jobs::shutdown();
    EXPECT_EQ(Jobs::jobCount(), 0u);
}

TEST_F(JobsTest, ShutdownCallsEveryHookBeforeWaitingForAnyJob)
{
    struct Blocked
    {
        juce::WaitableEvent wake{true}; // manual reset: both jobs may wait on the second one's
        std::atomic<int> hookCalls{0};
        std::atomic<bool> installed{false};
    } first, second;

    std::atomic<bool> secondWasToldWhileFirstRan{false};

    const auto blockUntilHook = [](Blocked& b)
    {
        auto* job = Jobs::Job::currentRef();
        job->setCancelHook(
            [&b]
            {
                ++b.hookCalls;
                b.wake.signal();
            });
        b.installed.store(true);
        b.wake.wait(kPatienceMs);
    };

    Jobs::launch(
        [&]
        {
            blockUntilHook(first);
            // Had shutdown waited for this job before telling the second, this would time out.
            secondWasToldWhileFirstRan.store(second.wake.wait(kPatienceMs) || second.hookCalls.load() > 0);
            Jobs::Job::currentRef()->clearCancelHook();
        });
    Jobs::launch([&] { blockUntilHook(second); });

    const auto started = juce::Time::getMillisecondCounter();
    while (!(first.installed.load() && second.installed.load()))
    {
        ASSERT_LT(juce::Time::getMillisecondCounter() - started, (juce::uint32)kPatienceMs);
        juce::Thread::sleep(1);
    }

    Jobs::shutdown();

    EXPECT_EQ(first.hookCalls.load(), 1);
    EXPECT_EQ(second.hookCalls.load(), 1);
    EXPECT_TRUE(secondWasToldWhileFirstRan.load());
    EXPECT_EQ(Jobs::jobCount(), 0u);
}

TEST_F(JobsTest, ShutdownEndsAJobThatOnlyPollsForCancellation)
{
    std::atomic<bool> running{false}, sawCancel{false};
    Jobs::launch(
        [&]
        {
            running.store(true);
            auto* job = Jobs::Job::currentRef();
            for (int i = 0; i < kPatienceMs && !job->cancelled(); ++i)
                juce::Thread::sleep(1);
            sawCancel.store(job->cancelled());
        });

    while (!running.load())
        juce::Thread::sleep(1);
    Jobs::shutdown();
    EXPECT_TRUE(sawCancel.load());
}

TEST_F(JobsTest, AHookLeftInstalledIsDroppedNotCalled)
{
    std::atomic<int> calls{0};
    std::atomic<std::thread::id> releasedOn{};
    juce::WaitableEvent released;

    // The body is destroyed after the hook is dropped: once its capture goes, the hook is gone.
    Jobs::launch([&calls, capture = std::make_shared<Capture>(releasedOn, released)]
                 { Jobs::Job::currentRef()->setCancelHook([&calls] { ++calls; }); });
    ASSERT_TRUE(released.wait(kPatienceMs));

    Jobs::shutdown();
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(JobsTest, AJobLaunchedFromAJobRunsOnItsOwnThreadWithoutHoldingItsLauncher)
{
    std::atomic<std::thread::id> outerThread{}, innerThread{};
    std::atomic<bool> innerSawOuterFinish{false};
    juce::WaitableEvent outerReturned, innerDone;

    Jobs::launch(
        [&]
        {
            outerThread.store(std::this_thread::get_id());
            Jobs::launch(
                [&]
                {
                    innerThread.store(std::this_thread::get_id());
                    // The launcher must be able to return while this job still runs.
                    innerSawOuterFinish.store(outerReturned.wait(kPatienceMs));
                    innerDone.signal();
                });
            outerReturned.signal();
        });

    ASSERT_TRUE(innerDone.wait(2 * kPatienceMs));
    EXPECT_TRUE(innerSawOuterFinish.load());
    EXPECT_NE(innerThread.load(), outerThread.load());
    EXPECT_NE(innerThread.load(), std::this_thread::get_id());
}

TEST_F(JobsTest, WithoutAThreadTheBodyRunsBeforeLaunchReturns)
{
    Jobs::refuseThreadsForTesting(true);

    std::thread::id ranOn{};
    bool hadJob = true;
    Jobs::launch(
        [&]
        {
            ranOn = std::this_thread::get_id();
            hadJob = Jobs::Job::currentRef() != nullptr;
            // A nested launch must not dead-lock on the runner's locks.
            Jobs::launch({});
        });

    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(hadJob);
    EXPECT_EQ(Jobs::jobCount(), 0u);
}

} // namespace
