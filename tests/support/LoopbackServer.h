#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::test
{

/** A tiny HTTP/1.1 server on 127.0.0.1 (a port the system picks), answering one connection at a time on a
    thread of its own. It lives at most `lifetime` and stops by itself; the destructor stops it sooner. */
class LoopbackServer
{
public:
    struct Request
    {
        std::string method, path, head; // head: the request line and headers as received
        std::string body;               // as many bytes as Content-Length announced
    };

    struct Response
    {
        int status = 200;
        std::string headers; // extra header lines, each ending in "\r\n"
        std::string body;
        std::optional<size_t> declaredLength; // Content-Length to announce, when not the body's size
        // After the head, trickle spaces until stopped or the lifetime ends: 160 bytes/s, above curl's
        // low-speed limit, yet too slow to fill an 8 KiB read within the lifetime.
        bool stall = false;
    };

    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackServer(Handler handler, std::chrono::seconds lifetime = std::chrono::seconds(20));
    ~LoopbackServer();

    std::string url(const std::string& path) const;
    std::vector<Request> requests() const;
    bool stallStarted() const { return stallBegan.load(); }
    bool stallRanOut() const { return stallTimedOut.load(); }

private:
    void serve();
    void answer(int connection);

    Handler handler;
    std::chrono::steady_clock::time_point deadline;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false}, stallBegan{false}, stallTimedOut{false};
    mutable std::mutex mutex;
    std::vector<Request> received;
    std::thread thread;
};

/** The value of the header `name` (compared without regard to case) in a request's head, or nothing. Every
    value when the header came more than once, in order. */
std::vector<std::string> headerValues(const LoopbackServer::Request& request, const std::string& name);

/** A 302 to `location`. */
LoopbackServer::Response redirectTo(const std::string& location);

} // namespace tolvane::test
