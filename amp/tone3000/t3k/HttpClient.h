#pragma once

#include "amp/tone3000/t3k/HttpExchange.h"
#include "amp/tone3000/t3k/HttpTransport.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace t3k::ui
{

/** The network transport: each request runs as a job named "http" on a pool of 3 threads (so at most 3
    connections to the service at a time, the rest waiting in order) through `exchangeBlocking`, and its
    answer is posted to the message thread. Answers still on their way when the client is destroyed are
    dropped.

    `send` and the destructor run on the message thread; so do the callbacks. */
class HttpClient final : public HttpTransport
{
public:
    /** Creates the pool; no request is made. */
    explicit HttpClient(ExchangeLimits limits = {});

    /** Drops every answer still on its way, breaks off the running exchanges (even one still connecting),
        removes the queued jobs and waits up to 2000 ms for the pool. No callback runs afterwards. */
    ~HttpClient() override;

    void send(HttpRequest request, std::function<void(HttpResponse)> callback) override;

    class Job;

private:
    /** The stops of the running exchanges, shared with the jobs (which may outlive a destructor that timed
        out waiting for them). */
    struct Running;

    ExchangeLimits limits;
    std::shared_ptr<Running> running;
    juce::ThreadPool pool{3};

    JUCE_DECLARE_WEAK_REFERENCEABLE(HttpClient)
    JUCE_DECLARE_NON_COPYABLE(HttpClient)
};

} // namespace t3k::ui
