#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace t3k::ui
{

/** A whole raw HTTP answer: status line, "Content-Type: text/html; charset=utf-8", "Content-Length" (the
    body's UTF-8 bytes), "Connection: close", a blank line, then the body. */
juce::String httpResponse(int status, const char* reason, const juce::String& body);

/** The page the browser shows after the sign-in redirect. */
juce::String signInDonePage();

/** The listener of the sign-in redirect: a thread named "oauth-loopback" over a socket bound to 127.0.0.1
    only, at a port the system picks at each `start`. It answers a GET on "/" with a short page, hands the
    query text to `onQuery` on the message thread and stops; anything else gets a 404 and it keeps
    waiting. Up to `kMaxConnections` connections are served side by side, so idle ones cannot hold up the
    browser's: a connection must send its request line within `kRequestLineMs` or it is closed unanswered; one
    with its line gets 3 s and 16 KiB for the rest of its head. A request line cut short is never judged.

    `start`, `stop`, the destructor and `onQuery` belong to the message thread. */
class LoopbackServer final : public juce::Thread
{
public:
    /** Given the redirect's query text (no "?"), unparsed; at most once per `start`. */
    std::function<void(const juce::String&)> onQuery;

    static constexpr int kConnectionWaitMs = 250;
    static constexpr int kDataWaitMs = 100;
    static constexpr int kRequestTimeMs = 3000;
    static constexpr int kMaxRequestBytes = 16384;
    static constexpr int kStopWaitMs = 1000;
    static constexpr int kRequestLineMs = 1000;
    static constexpr int kMaxConnections = 32;

    LoopbackServer();

    /** Drops a query already posted, then stops. */
    ~LoopbackServer() override;

    /** Stops any earlier run and listens anew. False (nothing running) when the socket cannot be made,
        bound, put into listening, or its port read back. */
    bool start();

    /** Ends the run and closes the socket; the port then refuses connections. Safe when nothing runs. */
    void stop();

    /** The port of the running listener; 0 when stopped. */
    int port() const noexcept { return listeningPort; }

    void run() override;

private:
    struct Pending;
    /** Judges a connection's request by its line: 404, or the page and the query handed on. True when it was
        the redirect (the run then ends). */
    bool answer(int connection, const std::string& head);

    std::unique_ptr<juce::StreamingSocket> socket;
    int listeningPort = 0;
    int generation = 0; // of the current run; a query posted by an earlier run is dropped
    juce::WeakReference<LoopbackServer> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LoopbackServer)
    JUCE_DECLARE_NON_COPYABLE(LoopbackServer)
};

} // namespace t3k::ui
