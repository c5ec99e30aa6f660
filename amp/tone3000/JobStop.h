#pragma once

#include "amp/tone3000/t3k/HttpExchange.h"

#include <juce_core/juce_core.h>

namespace vantrel::t3k
{

/** Breaks off the exchange of `stop` when the pool job running on this thread is asked to stop (a pool being
    emptied as the session closes): the transfer ends between two reads, or at once while connecting. Does
    nothing on a thread that runs no pool job. Lives on the stack of the job, around the exchange. */
class JobStop final : private juce::Thread::Listener
{
public:
    explicit JobStop(::t3k::ui::ExchangeStop& s) : stop(s), job(juce::ThreadPoolJob::getCurrentThreadPoolJob())
    {
        if (job == nullptr)
            return;
        job->addListener(this);
        if (job->shouldExit())
            stop.stop();
    }

    ~JobStop() override
    {
        if (job != nullptr)
            job->removeListener(this);
    }

    JobStop(const JobStop&) = delete;
    JobStop& operator=(const JobStop&) = delete;

private:
    void exitSignalSent() override { stop.stop(); }

    ::t3k::ui::ExchangeStop& stop;
    juce::ThreadPoolJob* job;
};

} // namespace vantrel::t3k
