#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace t3k::ui
{

/** One HTTP request, moved into a transport. */
struct HttpRequest
{
    /** The full address: the service's base address and the path, perhaps with a query. Kept as the caller
        wrote it; the transport encodes the query's names and values on the way out. */
    juce::String url;

    /** Sent unchanged ("GET", "POST", "PUT"...); empty counts as "GET". */
    juce::String method = "GET";

    /** Extra request headers in insertion order. Names compare case-insensitively: `set` with a name already
        there replaces its value in place. */
    juce::StringPairArray headers{true};

    /** The request body; empty means the request has none. */
    juce::String body;

    /** The Content-Type header's value; empty means no such header. */
    juce::String contentType;

    /** Connection time-out in milliseconds. */
    int timeoutMs = 15000;
};

/** The answer to one request. Response headers are not kept. */
struct HttpResponse
{
    /** The final answer's HTTP status; 0 when no usable answer came (no connection, refused address,
        broken-off or oversize transfer, time-out). */
    int status = 0;

    /** The whole body as text (UTF-8); empty whenever `status` is 0. */
    juce::String body;

    /** Milliseconds from the start of the exchange to the end of reading (a monotonic clock). */
    int elapsedMs = 0;
};

/** What the API client sends its requests through: the network (`HttpClient`) or recorded answers. */
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;

    /** Starts an exchange and returns at once. `callback` runs at most once, later, on the message thread,
        never from inside `send` (the offline fixture, which answers from files, is the one exception: it
        answers inside the call, so callers must allow for both). An HTTP error status is not a failure here: the callback gets whatever
        status and body came back. Message thread. */
    virtual void send(HttpRequest request, std::function<void(HttpResponse)> callback) = 0;
};

} // namespace t3k::ui
