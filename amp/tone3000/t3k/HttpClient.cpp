#include "amp/tone3000/t3k/HttpClient.h"

#include <mutex>
#include <set>

namespace t3k::ui
{
namespace
{
constexpr int kStopWaitMs = 2000;
}

struct HttpClient::Running
{
    std::mutex mutex;
    std::set<ExchangeStop*> stops;
    bool closing = false;

    /** False once the client is closing: the job then does not start its exchange. */
    bool enter(ExchangeStop& stop)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (closing)
            return false;
        stops.insert(&stop);
        return true;
    }

    void leave(ExchangeStop& stop)
    {
        std::lock_guard<std::mutex> guard(mutex);
        stops.erase(&stop);
    }

    void stopAll()
    {
        std::lock_guard<std::mutex> guard(mutex);
        closing = true;
        for (auto* stop : stops)
            stop->stop();
    }
};

/** One exchange. Owned by the pool, which deletes it when it has run (or when it is removed unrun). */
class HttpClient::Job final : public juce::ThreadPoolJob
{
public:
    Job(juce::WeakReference<HttpClient> owner,
        std::shared_ptr<Running> running,
        ExchangeLimits limits,
        HttpRequest request,
        std::function<void(HttpResponse)> callback)
        : juce::ThreadPoolJob("http"), owner(std::move(owner)), running(std::move(running)), limits(limits),
          request(std::move(request)), callback(std::move(callback))
    {
    }

    JobStatus runJob() override
    {
        if (!running->enter(stop))
            return jobHasFinished;

        auto response = exchangeBlocking(request, limits, &stop);
        running->leave(stop);

        // Interrupted by the client's destructor: nothing is delivered.
        if (shouldExit() || stop.stopped())
            return jobHasFinished;

        juce::MessageManager::callAsync(
            [owner = owner, callback = std::move(callback), response = std::move(response)]
            {
                if (owner.get() != nullptr)
                    callback(response);
            });
        return jobHasFinished;
    }

private:
    juce::WeakReference<HttpClient> owner; // read on the message thread only
    std::shared_ptr<Running> running;
    ExchangeLimits limits;
    HttpRequest request;
    std::function<void(HttpResponse)> callback;
    ExchangeStop stop;
};

HttpClient::HttpClient(ExchangeLimits exchangeLimits) : limits(exchangeLimits), running(std::make_shared<Running>()) {}

HttpClient::~HttpClient()
{
    masterReference.clear(); // from here on, every answer in the message queue is dropped
    running->stopAll();
    pool.removeAllJobs(true, kStopWaitMs);
}

void HttpClient::send(HttpRequest request, std::function<void(HttpResponse)> callback)
{
    if (!callback)
        callback = [](HttpResponse) {};
    pool.addJob(new Job(this, running, limits, std::move(request), std::move(callback)), true);
}

} // namespace t3k::ui
