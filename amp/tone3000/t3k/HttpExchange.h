#pragma once

#include "amp/tone3000/t3k/HttpTransport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace t3k::ui
{

/** Bounds of one exchange. Whatever passes one of them ends as status 0 with no body, never as a
    truncated answer. */
struct ExchangeLimits
{
    int maxRedirects = 5;                       ///< hops followed; the next one ends the exchange
    juce::int64 maxBodyBytes = 4 * 1024 * 1024; ///< the whole body, read into memory
    int maxTotalMs = 60000;                     ///< connection, redirects and reading together
    int readChunkBytes = 16384;                 ///< the size of each read from the stream
    /** A transfer that brings fewer than this many bytes a second over `slowWindowMs` ends as too slow (0:
        no such rule). With it, reads are made small enough to finish about once a second at that rate. */
    int slowBytesPerSecond = 0;
    int slowWindowMs = 20000;
};

/** Lets another thread break off a blocking exchange: `stop` cancels the stream in flight (even one still
    waiting in `connect`) and keeps any later one from starting. Once stopped, it stays stopped. */
class ExchangeStop
{
public:
    /** Any thread. */
    void stop();

    bool stopped() const noexcept { return flag.load(); }

    /** The exchange's side: names the stream in flight; false (and nothing named) when already stopped. */
    bool attach(juce::WebInputStream& stream);

    /** Forgets the stream; called before the stream is destroyed. */
    void detach();

private:
    std::mutex mutex;
    juce::WebInputStream* active = nullptr;
    std::atomic<bool> flag{false};
};

/** The scheme, host and port of an address: what decides whether a redirect keeps the bearer token. */
struct Origin
{
    juce::String scheme; ///< lower case
    juce::String host;   ///< lower case; an IPv6 address keeps its brackets
    int port = 0;        ///< the default port of the scheme when the address names none

    bool operator==(const Origin&) const = default;
};

/** The origin of an "http" or "https" address, or nothing when the address is not one we would request:
    another scheme, no host, user information before the host, a bad port, whitespace or control
    characters, or a backslash. */
std::optional<Origin> originOf(const juce::String& url);

/** Whether the transport may request `url`: any https address, and http only to this machine (localhost,
    127.x.x.x, [::1]) while `plainLoopbackAllowed`. Every other scheme is refused (curl would read a "file:"
    address from disk). */
bool isRequestableAddress(const juce::String& url);

/** Plain http to this machine may be requested only while the configured service is itself there (the tests'
    loopback services): with a service over https, an http address the service names (a model file, a
    picture) is never requested, loopback or not. Each API client sets it from its base address when it is
    made; any thread reads it. Off until then. */
void setPlainLoopbackAllowed(bool allowed);
bool plainLoopbackAllowed();

/** A redirect's "Location" resolved against the address that answered: absolute, scheme-relative ("//"),
    absolute-path ("/"), query-only ("?") or relative to the current folder. */
juce::String resolveLocation(const juce::String& base, const juce::String& location);

/** Percent-encoding of a text's UTF-8 bytes: ASCII letters, digits, "_", "-", ".", "~", "(" and ")" stay;
    every other byte becomes "%" and two upper-case hexadecimal digits (a space is "%20"). */
juce::String percentEncode(const juce::String& text);

/** `url` with every name and value of its query percent-encoded. Escapes the caller already made ("%20")
    are kept; raw characters (a comma, a "+") are encoded. A fragment is dropped: it is never sent. */
juce::String withEncodedQuery(const juce::String& url);

/** Why an exchange ended without an answer. */
enum class ExchangeFailure
{
    none,        ///< an answer came (whatever its status)
    unreachable, ///< refused address, no connection, a bad redirect, a broken-off transfer or the time limit
    tooLarge,    ///< the body passed `maxBodyBytes`; reading stopped there
    tooSlow,     ///< fewer than `slowBytesPerSecond` over a whole `slowWindowMs`
    stopped      ///< the `ExchangeStop` was stopped
};

/** A finished exchange with the body as bytes (model files and pictures are not text). */
struct RawResponse
{
    int status = 0;
    juce::MemoryBlock body;
    int elapsedMs = 0;
    ExchangeFailure failure = ExchangeFailure::none; ///< status 0 and no body unless `none`
};

/** Runs one exchange on the calling thread and blocks until it ends: the query encoded, redirects
    followed hop by hop (a hop to another origin drops the "Authorization" header, a hop to an address that
    `isRequestableAddress` refuses ends the exchange), the body read whole within `limits`. Status 0 with an
    empty body when anything fails or `stop` is stopped. Never on the message thread. */
RawResponse fetchBlocking(const HttpRequest& request, const ExchangeLimits& limits = {}, ExchangeStop* stop = nullptr);

/** `fetchBlocking` with the body decoded as text. */
HttpResponse
exchangeBlocking(const HttpRequest& request, const ExchangeLimits& limits = {}, ExchangeStop* stop = nullptr);

} // namespace t3k::ui
