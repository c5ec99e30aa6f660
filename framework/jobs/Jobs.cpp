#include "framework/jobs/Jobs.h"

#include <utility>

namespace tolvane
{

//==============================================================================
Jobs::Job::Job(std::function<void()> work) : juce::Thread("tolvane job"), body(std::move(work)) {}

Jobs::Job::~Job() = default;

Jobs::Job*& Jobs::Job::currentRef()
{
    thread_local Job* current = nullptr;
    return current;
}

void Jobs::Job::setCancelHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(hookLock);
    cancelHook = std::move(hook);
}

void Jobs::Job::clearCancelHook()
{
    std::lock_guard<std::mutex> guard(hookLock);
    cancelHook = nullptr;
}

void Jobs::Job::run()
{
    currentRef() = this;

    if (body)
        body();

    {
        // A hook the body forgot to remove is dropped here, never called.
        std::lock_guard<std::mutex> guard(hookLock);
        cancelHook = nullptr;
    }

    // The body's captures are released on the job thread, before the job counts as finished.
    body = nullptr;
    currentRef() = nullptr;
    finished.store(true);
}

//==============================================================================
std::mutex& Jobs::creation()
{
    static std::mutex mutex;
    return mutex;
}

Jobs*& Jobs::instancePtr()
{
    static Jobs* instance = nullptr;
    return instance;
}

std::atomic<bool>& Jobs::threadsRefused()
{
    static std::atomic<bool> refused{false};
    return refused;
}

void Jobs::refuseThreadsForTesting(bool refuse)
{
    threadsRefused().store(refuse);
}

void Jobs::launch(std::function<void()> body)
{
    // Held for the whole launch, so concurrent launches run one after another.
    std::unique_lock<std::mutex> creationLock(creation());

    auto*& instance = instancePtr();
    if (instance == nullptr)
        instance = new Jobs(); // registered for deletion at shutdown

    std::unique_ptr<Job> job(new Job(std::move(body)));
    Job* const newJob = job.get();

    {
        std::list<std::unique_ptr<Job>> reaped; // deleted after the list lock is released
        std::lock_guard<std::mutex> listGuard(instance->lock);

        for (auto it = instance->jobs.begin(); it != instance->jobs.end();)
        {
            if ((*it)->finished.load())
            {
                // `finished` is the thread's last act, so this wait is short.
                (*it)->waitForThreadToExit(-1);
                reaped.push_back(std::move(*it));
                it = instance->jobs.erase(it);
            }
            else
            {
                ++it;
            }
        }

        instance->jobs.push_back(std::move(job));
    }

    if (!threadsRefused().load() && newJob->startThread())
        return;

    // No thread: take the body back and run it here, once every lock is released.
    std::function<void()> work;
    {
        std::lock_guard<std::mutex> listGuard(instance->lock);
        work = std::move(newJob->body);
        instance->jobs.remove_if([newJob](const std::unique_ptr<Job>& j) { return j.get() == newJob; });
    }
    creationLock.unlock();

    if (work)
        work();
}

size_t Jobs::jobCount()
{
    std::lock_guard<std::mutex> guard(creation());
    auto* instance = instancePtr();
    if (instance == nullptr)
        return 0;

    std::lock_guard<std::mutex> listGuard(instance->lock);
    return instance->jobs.size();
}

void Jobs::shutdown()
{
    Jobs* instance = nullptr;
    {
        std::lock_guard<std::mutex> guard(creation());
        instance = std::exchange(instancePtr(), nullptr);
    }
    delete instance;
}

Jobs::~Jobs()
{
    {
        std::lock_guard<std::mutex> guard(creation());
        if (instancePtr() == this)
            instancePtr() = nullptr;
    }

    std::list<std::unique_ptr<Job>> remaining;
    {
        std::lock_guard<std::mutex> guard(lock);
        remaining.swap(jobs);
    }

    // Every job is told to stop before any is waited for.
    for (auto& job : remaining)
    {
        job->signalThreadShouldExit();
        std::lock_guard<std::mutex> guard(job->hookLock);
        if (job->cancelHook)
            job->cancelHook();
    }

    for (auto& job : remaining)
        job->waitForThreadToExit(-1);
}

} // namespace tolvane
