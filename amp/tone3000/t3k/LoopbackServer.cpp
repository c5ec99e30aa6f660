#include "amp/tone3000/t3k/LoopbackServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace t3k::ui
{
namespace
{
constexpr int kReadChunk = 1024;
constexpr int kBacklog = 128;

/** One send of the whole answer. MSG_NOSIGNAL: a browser that already closed the connection must not kill
    the program with SIGPIPE. */
void sendOnce(int connection, const juce::String& text)
{
    const auto size = text.getNumBytesAsUTF8();
    juce::ignoreUnused(::send(connection, text.toRawUTF8(), size, MSG_NOSIGNAL));
}
} // namespace

juce::String httpResponse(int status, const char* reason, const juce::String& body)
{
    juce::String text;
    text << "HTTP/1.1 " << status << " " << reason << "\r\n"
         << "Content-Type: text/html; charset=utf-8\r\n"
         << "Content-Length: " << (int)body.getNumBytesAsUTF8() << "\r\n"
         << "Connection: close\r\n\r\n"
         << body;
    return text;
}

juce::String signInDonePage()
{
    return "<!DOCTYPE html>\n"
           "<html><head><meta charset=\"utf-8\"><title>TONE3000</title>\n"
           "<style>body{margin:0;background:#000;color:#fff;font:16px Arial,sans-serif;display:flex;"
           "align-items:center;justify-content:center;height:100vh;text-align:center}</style></head>\n"
           "<body><div><p>You can return to the TONE3000 plugin.</p>"
           "<p style=\"color:#a1a1aa;font-size:14px\">This window can be closed.</p></div>\n"
           "<script>window.close()</script></body></html>\n";
}

LoopbackServer::LoopbackServer() : juce::Thread("oauth-loopback") {}

LoopbackServer::~LoopbackServer()
{
    masterReference.clear();
    stop();
}

bool LoopbackServer::start()
{
    stop();

    auto listener = std::make_unique<juce::StreamingSocket>();
    if (!listener->createListener(0, "127.0.0.1"))
        return false;

    const int fd = listener->getRawSocketHandle();
    // Not blocking: a connection that resets between the readiness check and accept must not hang the
    // thread in accept. Not inherited: the browser we start must not hold the port.
    if (::listen(fd, kBacklog) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0 ||
        ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
    {
        listener->close();
        return false;
    }

    // A port that cannot be read back would send the browser nowhere: a failure, not a run.
    const int bound = listener->getBoundPort();
    if (bound <= 0)
    {
        listener->close();
        return false;
    }

    socket = std::move(listener);
    listeningPort = bound;
    ++generation;
    self = this;
    if (!startThread())
    {
        socket->close();
        socket.reset();
        listeningPort = 0;
        return false;
    }
    return true;
}

void LoopbackServer::stop()
{
    // The thread waits in short slices, so it ends before the socket it uses is closed.
    signalThreadShouldExit();
    stopThread(kStopWaitMs);
    if (socket != nullptr)
        socket->close();
    socket.reset();
    listeningPort = 0;
}

struct LoopbackServer::Pending
{
    int fd = -1;
    juce::uint32 since = 0; ///< when it was accepted
    std::string buffer;
};

void LoopbackServer::run()
{
    std::vector<Pending> pending;
    const auto closeAll = [&pending]
    {
        for (auto& p : pending)
            ::close(p.fd);
        pending.clear();
    };

    while (!threadShouldExit() && socket != nullptr)
    {
        std::vector<pollfd> watched{{socket->getRawSocketHandle(), POLLIN, 0}};
        for (const auto& p : pending)
            watched.push_back({p.fd, POLLIN, 0});
        const int ready = ::poll(watched.data(), (nfds_t)watched.size(), kDataWaitMs);
        if (threadShouldExit())
            break;
        const auto now = juce::Time::getMillisecondCounter();

        // Data first, on the connections polled (new ones are polled next time round).
        bool done = false;
        for (size_t i = 0; ready > 0 && i < pending.size() && !done; ++i)
        {
            auto& p = pending[i];
            if ((watched[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char chunk[kReadChunk];
            const auto room = std::min<size_t>(kReadChunk, (size_t)kMaxRequestBytes - p.buffer.size());
            const auto got = ::recv(p.fd, chunk, room, MSG_DONTWAIT);
            if (got > 0)
                p.buffer.append(chunk, (size_t)got);
            const bool lineDone = p.buffer.find("\r\n") != std::string::npos;
            const bool headDone = p.buffer.find("\r\n\r\n") != std::string::npos;
            const bool ended = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            if (headDone || (lineDone && (ended || p.buffer.size() >= (size_t)kMaxRequestBytes)))
            {
                done = answer(p.fd, p.buffer);
                ::close(p.fd);
                p.fd = -1;
            }
            else if (ended || p.buffer.size() >= (size_t)kMaxRequestBytes)
            {
                ::close(p.fd); // no whole request line: nothing to judge
                p.fd = -1;
            }
        }
        if (done)
            break;

        // Time limits: no request line within a second, or no end of head within 3 s of a line.
        for (auto& p : pending)
        {
            if (p.fd < 0)
                continue;
            const auto age = now - p.since;
            const bool lineDone = p.buffer.find("\r\n") != std::string::npos;
            if (!lineDone && age >= (juce::uint32)kRequestLineMs)
            {
                ::close(p.fd);
                p.fd = -1;
            }
            else if (lineDone && age >= (juce::uint32)kRequestTimeMs)
            {
                done = answer(p.fd, p.buffer);
                ::close(p.fd);
                p.fd = -1;
                if (done)
                    break;
            }
        }
        if (done)
            break;
        pending.erase(std::remove_if(pending.begin(), pending.end(), [](const Pending& p) { return p.fd < 0; }),
                      pending.end());

        // New connections; past the limit the oldest idle one makes room.
        if (ready > 0 && (watched[0].revents & POLLIN) != 0)
            for (;;)
            {
                const int fd = ::accept4(socket->getRawSocketHandle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                if ((int)pending.size() >= kMaxConnections)
                {
                    ::close(pending.front().fd);
                    pending.erase(pending.begin());
                }
                pending.push_back({fd, now, {}});
            }
    }
    closeAll();
}

bool LoopbackServer::answer(int connection, const std::string& buffer)
{
    // The request line, its target and the path; raw bytes that are not UTF-8 are no redirect of ours.
    const auto lineEnd = buffer.find("\r\n");
    const auto line = buffer.substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    const auto target = firstSpace == std::string::npos
                            ? std::string()
                            : line.substr(firstSpace + 1, line.find(' ', firstSpace + 1) - firstSpace - 1);
    const auto question = target.find('?');
    const auto path = target.substr(0, question);
    const bool isText = juce::CharPointer_UTF8::isValidString(target.data(), (int)target.size());

    if (line.rfind("GET ", 0) != 0 || path != "/" || !isText)
    {
        sendOnce(connection, httpResponse(404, "Not Found", {}));
        return false;
    }

    sendOnce(connection, httpResponse(200, "OK", signInDonePage()));
    const auto query = question == std::string::npos
                           ? juce::String()
                           : juce::String::fromUTF8(target.data() + question + 1, (int)(target.size() - question - 1));
    juce::MessageManager::callAsync(
        [owner = self, run = generation, query]
        {
            if (auto* listener = owner.get(); listener != nullptr && listener->generation == run && listener->onQuery)
                listener->onQuery(query);
        });
    signalThreadShouldExit();
    return true;
}

} // namespace t3k::ui
