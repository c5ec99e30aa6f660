#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace tolvane
{

/** Runs short pieces of background work ("jobs"), each on a thread of its own: no pool, no queue.

    One process-wide instance is made by the first launch and deleted at application shutdown (it is a
    `juce::DeletedAtShutdown`). Its destructor tells every running job to stop, calls the cancel hooks the
    jobs installed, and then waits for all of them without a time limit, so no job thread outlives the
    application. A finished job is reaped at the next launch or at shutdown.

    A job body finds its own job through `Job::currentRef()`; it may poll `cancelled()` and install a cancel
    hook that breaks a blocking wait (a network read) when the application shuts down. */
class Jobs : public juce::DeletedAtShutdown
{
public:
    /** One job: a thread that runs its body once. */
    class Job : public juce::Thread
    {
    public:
        ~Job() override;

        /** The job running on the calling thread; null on threads that are not job threads, and on a job
            thread before and after its body runs. Thread-local: needs no lock. */
        static Job*& currentRef();

        /** Replaces the cancel hook (the previous one is destroyed, not called). The shutdown path calls the
            hook on its own thread while holding the hook's lock, at any moment between installing and
            removing it: a hook must be quick, must not wait for the job and must not touch the hook. */
        void setCancelHook(std::function<void()> hook);

        /** Destroys the cancel hook. A body removes its hook before the objects the hook refers to die. */
        void clearCancelHook();

        /** Whether the job has been told to stop (application shutdown). */
        bool cancelled() const { return threadShouldExit(); }

    private:
        friend class Jobs;

        explicit Job(std::function<void()> work);
        void run() override;

        // Destroyed in reverse order: the hook, its lock, then the body.
        std::function<void()> body;
        std::mutex hookLock;
        std::function<void()> cancelHook;
        std::atomic<bool> finished{false};
    };

    /** Starts `body` on a new job thread and returns without waiting for it. Safe from any thread, including
        from inside a job. An empty body makes a job that does nothing. When the operating system refuses a
        thread, the body runs right here on the calling thread (with `Job::currentRef()` null) before this
        returns. */
    static void launch(std::function<void()> body);

    /** Tells every running job to stop, calls their cancel hooks and waits for all of them, as application
        shutdown does. A later launch starts a fresh runner. Message thread. */
    static void shutdown();

    /** How many jobs the runner holds: running ones, and finished ones not yet reaped. */
    static size_t jobCount();

    /** Test hook: while set, every launch behaves as if the operating system refused to start a thread. */
    static void refuseThreadsForTesting(bool refuse);

    ~Jobs() override;

private:
    Jobs() = default;

    static std::mutex& creation();
    static Jobs*& instancePtr();
    static std::atomic<bool>& threadsRefused();

    std::mutex lock; // guards jobs
    std::list<std::unique_ptr<Job>> jobs;

    JUCE_DECLARE_NON_COPYABLE(Jobs)
};

} // namespace tolvane
