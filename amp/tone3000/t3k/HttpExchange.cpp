#include "amp/tone3000/t3k/HttpExchange.h"
#include "framework/text/HexDigit.h"

#include <atomic>
#include <deque>

#include "framework/platform/ExternalOpen.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace t3k::ui
{
namespace
{
using Clock = std::chrono::steady_clock;

int millisecondsSince(Clock::time_point start)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return (int)std::min<long long>(ms, std::numeric_limits<int>::max());
}

/** Watches the bytes an exchange has received, from a thread of its own: when fewer than `minimum` arrived over
    the last `window` (the exchange being at least that old), it marks the exchange slow and runs `action`
    once. */
class SlowWatch
{
public:
    SlowWatch(std::chrono::milliseconds window, juce::int64 minimum, std::function<void()> action)
        : thread(
              [this, window, minimum, action = std::move(action)]
              {
                  std::deque<std::pair<Clock::time_point, juce::int64>> samples;
                  std::unique_lock<std::mutex> lock(mutex);
                  for (;;)
                  {
                      const auto now = Clock::now();
                      samples.emplace_back(now, received.load());
                      while (samples.size() > 1 && samples[1].first <= now - window)
                          samples.pop_front();
                      if (samples.front().first <= now - window &&
                          samples.back().second - samples.front().second < minimum)
                      {
                          slow = true;
                          action();
                          return;
                      }
                      if (wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return done; }))
                          return;
                  }
              })
    {
    }

    ~SlowWatch()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }

    SlowWatch(const SlowWatch&) = delete;
    SlowWatch& operator=(const SlowWatch&) = delete;

    std::atomic<juce::int64> received{0};
    std::atomic<bool> slow{false};

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread; // last: it starts once the members above exist
};

/** Runs `action` once on a thread of its own when `deadline` passes, unless destroyed first. JUCE's curl
    stream sets only a connection time-out and a low-speed limit, so a server that trickles bytes could
    otherwise hold an exchange for ever. */
class Watchdog
{
public:
    Watchdog(Clock::time_point deadline, std::function<void()> action)
        : thread(
              [this, deadline, action = std::move(action)]
              {
                  std::unique_lock<std::mutex> lock(mutex);
                  if (!wake.wait_until(lock, deadline, [this] { return done; }))
                      action();
              })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
        }
        wake.notify_all();
        thread.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread; // last: it starts once the members above exist
};

/** Where "scheme://authority" ends in an address whose origin parsed. */
int authorityEnd(const juce::String& url)
{
    const int start = url.indexOf("://") + 3;
    const int end = url.indexOfAnyOf("/?#", start);
    return end < 0 ? url.length() : end;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '~' || c == '(' || c == ')';
}

std::string encodeBytes(const std::string& bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const auto ch : bytes)
    {
        const auto c = (unsigned char)ch;
        if (isUnreserved(c))
            out += (char)c;
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

/** A query name or value in the encoded form: escapes already there are decoded first, so encoding twice
    changes nothing; a "%" that starts no escape is a raw character. */
std::string normaliseComponent(const std::string& raw)
{
    std::string bytes;
    bytes.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
    {
        if (raw[i] == '%' && i + 2 < raw.size() && tolvane::hexDigitValue(raw[i + 1]) >= 0 &&
            tolvane::hexDigitValue(raw[i + 2]) >= 0)
        {
            bytes += (char)(tolvane::hexDigitValue(raw[i + 1]) * 16 + tolvane::hexDigitValue(raw[i + 2]));
            i += 2;
        }
        else
            bytes += raw[i];
    }
    return encodeBytes(bytes);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool carriesLineBreak(const juce::String& text)
{
    return text.containsAnyOf("\r\n") || text.containsChar(0);
}

/** The extra header block: the caller's headers in order, then the content type. A header whose name or
    value holds a line break could smuggle further headers in and is left out. */
juce::String headerBlock(const juce::StringPairArray& headers, const juce::String& contentType, bool hasBody)
{
    // One header per name whatever its case, with the later value, even from a record built case-sensitively.
    juce::StringPairArray unique(true);
    for (int i = 0; i < headers.size(); ++i)
        unique.set(headers.getAllKeys()[i].trim(), headers.getAllValues()[i]);

    juce::String block;
    bool namesContentType = false;
    for (int i = 0; i < unique.size(); ++i)
    {
        const auto name = unique.getAllKeys()[i];
        const auto value = unique.getAllValues()[i];
        if (name.isEmpty() || name.containsChar(':') || carriesLineBreak(name) || carriesLineBreak(value))
            continue;
        namesContentType = namesContentType || name.equalsIgnoreCase("Content-Type");
        block << name << ": " << value << "\r\n";
    }

    if (contentType.isNotEmpty() && !carriesLineBreak(contentType))
        block << "Content-Type: " << contentType << "\r\n";
    else if (hasBody && !namesContentType)
        block << "Content-Type:\r\n"; // no type: keeps JUCE and curl from adding a form type of their own

    return block;
}

/** Names a stream to one or two stops for as long as it lives. */
class StreamHook
{
public:
    StreamHook(juce::WebInputStream& stream, ExchangeStop& local, ExchangeStop* outside)
        : local(local), outside(outside)
    {
        attached = local.attach(stream) && (outside == nullptr || outside->attach(stream));
    }

    ~StreamHook()
    {
        if (outside != nullptr)
            outside->detach();
        local.detach();
    }

    bool ok() const noexcept { return attached; }

private:
    ExchangeStop& local;
    ExchangeStop* outside;
    bool attached = false;
};
} // namespace

//==============================================================================
void ExchangeStop::stop()
{
    flag.store(true);
    std::lock_guard<std::mutex> guard(mutex);
    if (active != nullptr)
        active->cancel();
}

bool ExchangeStop::attach(juce::WebInputStream& stream)
{
    std::lock_guard<std::mutex> guard(mutex);
    if (flag.load())
        return false;
    active = &stream;
    return true;
}

void ExchangeStop::detach()
{
    std::lock_guard<std::mutex> guard(mutex);
    active = nullptr;
}

//==============================================================================
std::optional<Origin> originOf(const juce::String& url)
{
    for (auto p = url.getCharPointer(); !p.isEmpty(); ++p)
        if (*p <= 0x20 || *p == 0x7f || *p == '\\')
            return std::nullopt;

    const auto lower = url.toLowerCase();
    Origin origin;
    if (lower.startsWith("https://"))
        origin = {"https", {}, 443};
    else if (lower.startsWith("http://"))
        origin = {"http", {}, 80};
    else
        return std::nullopt;

    const int start = origin.scheme.length() + 3;
    const auto authority = lower.substring(start, authorityEnd(url));
    if (authority.containsChar('@'))
        return std::nullopt;

    juce::String portText;
    if (authority.startsWithChar('['))
    {
        const int close = authority.indexOfChar(']');
        if (close < 0)
            return std::nullopt;
        origin.host = authority.substring(0, close + 1);
        const auto rest = authority.substring(close + 1);
        if (rest.isNotEmpty() && !rest.startsWithChar(':'))
            return std::nullopt;
        portText = rest.substring(1);
        if (rest.isNotEmpty() && portText.isEmpty())
            return std::nullopt;
    }
    else
    {
        origin.host = authority.upToFirstOccurrenceOf(":", false, false);
        if (authority.containsChar(':'))
        {
            portText = authority.fromFirstOccurrenceOf(":", false, false);
            if (portText.isEmpty())
                return std::nullopt;
        }
    }

    if (origin.host.isEmpty() || origin.host == "[]")
        return std::nullopt;

    if (portText.isNotEmpty())
    {
        if (portText.length() > 5 || !portText.containsOnly("0123456789"))
            return std::nullopt;
        origin.port = portText.getIntValue();
        if (origin.port < 1 || origin.port > 65535)
            return std::nullopt;
    }
    return origin;
}

namespace
{
std::atomic<bool> plainLoopback{false};
} // namespace

void setPlainLoopbackAllowed(bool allowed)
{
    plainLoopback.store(allowed);
}

bool plainLoopbackAllowed()
{
    return plainLoopback.load();
}

bool isRequestableAddress(const juce::String& url)
{
    const auto origin = originOf(url);
    return origin.has_value() &&
           (origin->scheme == "https" || (plainLoopbackAllowed() && tolvane::isLoopbackHost(origin->host)));
}

juce::String resolveLocation(const juce::String& base, const juce::String& location)
{
    // A scheme: letters first, then letters, digits, "+", "-" or ".", up to a colon.
    const int colon = location.indexOfChar(':');
    if (colon > 0 && juce::CharacterFunctions::isLetter(location[0]) &&
        location.substring(0, colon).containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
        return location;

    const int schemeEnd = base.indexOf("://");
    if (schemeEnd < 0)
        return location;

    if (location.startsWith("//"))
        return base.substring(0, schemeEnd + 1) + location;

    const auto root = base.substring(0, authorityEnd(base));
    if (location.startsWithChar('/'))
        return root + location;

    auto path = base.substring(root.length()).upToFirstOccurrenceOf("#", false, false);
    path = path.upToFirstOccurrenceOf("?", false, false);
    if (location.startsWithChar('?') || location.isEmpty())
        return root + (path.isEmpty() ? "/" : path) + location;

    const auto folder = path.upToLastOccurrenceOf("/", true, false);
    return root + (folder.isEmpty() ? "/" : folder) + location;
}

juce::String percentEncode(const juce::String& text)
{
    return juce::String::fromUTF8(encodeBytes(text.toStdString()).c_str());
}

juce::String withEncodedQuery(const juce::String& url)
{
    const auto address = url.upToFirstOccurrenceOf("#", false, false);
    const int question = address.indexOfChar('?');
    if (question < 0)
        return address;

    juce::StringArray pairs;
    pairs.addTokens(address.substring(question + 1), "&", "");
    pairs.removeEmptyStrings();

    juce::StringArray encoded;
    for (auto& pair : pairs)
    {
        const int equals = pair.indexOfChar('=');
        const auto name = normaliseComponent((equals < 0 ? pair : pair.substring(0, equals)).toStdString());
        if (equals < 0)
            encoded.add(name);
        else
            encoded.add(name + "=" + normaliseComponent(pair.substring(equals + 1).toStdString()));
    }
    return address.substring(0, question) + (encoded.isEmpty() ? "" : "?" + encoded.joinIntoString("&"));
}

//==============================================================================
RawResponse fetchBlocking(const HttpRequest& request, const ExchangeLimits& limits, ExchangeStop* stop)
{
    const auto start = Clock::now();
    RawResponse failed;
    const auto fail = [&](ExchangeFailure why = ExchangeFailure::unreachable)
    {
        failed.elapsedMs = millisecondsSince(start);
        failed.failure = (stop != nullptr && stop->stopped()) ? ExchangeFailure::stopped : why;
        return failed;
    };

    ExchangeStop local;
    std::optional<Watchdog> watchdog;
    if (limits.maxTotalMs > 0)
        watchdog.emplace(start + std::chrono::milliseconds(limits.maxTotalMs), [&local] { local.stop(); });
    // A service that trickles a few bytes a second would hold the transfer up to the total limit.
    std::optional<SlowWatch> slowWatch;
    if (limits.slowBytesPerSecond > 0 && limits.slowWindowMs > 0)
        slowWatch.emplace(std::chrono::milliseconds(limits.slowWindowMs),
                          (juce::int64)limits.slowBytesPerSecond * limits.slowWindowMs / 1000,
                          [&local] { local.stop(); });
    const auto failSlowly = [&](ExchangeFailure why)
    { return fail(slowWatch && slowWatch->slow.load() ? ExchangeFailure::tooSlow : why); };

    auto url = withEncodedQuery(request.url);
    auto method = request.method.trim().isNotEmpty() ? request.method.trim() : juce::String("GET");
    auto body = request.body;
    auto contentType = request.contentType;
    auto headers = request.headers;

    for (int hop = 0;; ++hop)
    {
        if (!isRequestableAddress(url))
            return fail();

        auto address = juce::URL::createWithoutParsing(url);
        if (body.isNotEmpty())
            address = address.withPOSTData(body);

        juce::WebInputStream stream(address, false);
        stream.withExtraHeaders(headerBlock(headers, contentType, body.isNotEmpty()))
            .withCustomRequestCommand(method)
            .withConnectionTimeout(request.timeoutMs)
            .withNumRedirectsToFollow(0); // every hop is checked here, not left to curl

        StreamHook hook(stream, local, stop);
        if (!hook.ok() || !stream.connect(nullptr) || stream.isError())
            return failSlowly(ExchangeFailure::unreachable);

        const int status = stream.getStatusCode();
        const auto location = stream.getResponseHeaders()["Location"].trim();
        if (isRedirect(status) && location.isNotEmpty())
        {
            if (hop >= limits.maxRedirects)
                return fail();

            const auto next = resolveLocation(url, location);
            const auto from = originOf(url);
            const auto to = originOf(next);
            if (!to || !isRequestableAddress(next))
                return fail();

            // The bearer token belongs to the origin it was given for.
            if (!(from == to))
                for (int i = headers.size(); --i >= 0;)
                    if (headers.getAllKeys()[i].trim().equalsIgnoreCase("Authorization"))
                        headers.remove(i);

            // As browsers do: 303 always, and 301 and 302 after a POST, continue as a GET without a body.
            if (status == 303 || ((status == 301 || status == 302) && method == "POST"))
            {
                method = "GET";
                body = {};
                contentType = {};
            }
            url = next;
            continue;
        }

        RawResponse response;
        response.status = status;
        const int largest = std::max(1, limits.readChunkBytes);
        // Under the slow rule a read blocks until its chunk is full, so a slow transfer is read in small chunks
        // (one a second at the slowest rate kept) and a fast one grows back to full chunks.
        const int smallest = slowWatch ? std::min(largest, std::max(256, limits.slowBytesPerSecond)) : largest;
        int chunkBytes = smallest;
        std::vector<char> chunk((size_t)largest);
        for (;;)
        {
            if (stop != nullptr && stop->stopped())
                return fail(ExchangeFailure::stopped);
            const auto readStart = Clock::now();
            const int got = stream.read(chunk.data(), chunkBytes);
            const auto took = Clock::now() - readStart;
            chunkBytes = took < std::chrono::milliseconds(100)   ? std::min(largest, chunkBytes * 2)
                         : took > std::chrono::milliseconds(500) ? std::max(smallest, chunkBytes / 2)
                                                                 : chunkBytes;
            if (got <= 0)
                break;
            if ((juce::int64)response.body.getSize() + got > limits.maxBodyBytes)
                return fail(ExchangeFailure::tooLarge);
            response.body.append(chunk.data(), (size_t)got);
            if (slowWatch)
                slowWatch->received.store((juce::int64)response.body.getSize());
        }

        // A transfer that broke off (reset, cancel, time-out) is not an answer, even if its prefix parses.
        const auto announced = stream.getTotalLength();
        if (local.stopped() || (stop != nullptr && stop->stopped()) || stream.isError() ||
            (announced > 0 && (juce::int64)response.body.getSize() != announced))
            return failSlowly(ExchangeFailure::unreachable);

        response.elapsedMs = millisecondsSince(start);
        return response;
    }
}

HttpResponse exchangeBlocking(const HttpRequest& request, const ExchangeLimits& limits, ExchangeStop* stop)
{
    auto raw = fetchBlocking(request, limits, stop);
    HttpResponse response;
    response.status = raw.status;
    response.elapsedMs = raw.elapsedMs;
    if (raw.body.getSize() > 0)
        response.body = juce::String::createStringFromData(raw.body.getData(), (int)raw.body.getSize());
    return response;
}

} // namespace t3k::ui
