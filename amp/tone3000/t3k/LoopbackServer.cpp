#include "amp/tone3000/t3k/LoopbackServer.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <string>

namespace t3k::ui
{
namespace
{
constexpr int kReadChunk = 1024;
constexpr int kBacklog = 128;

/** One send of the whole answer. MSG_NOSIGNAL: a browser that already closed the connection must not kill
    the program with SIGPIPE. */
void sendOnce(juce::StreamingSocket& connection, const juce::String& text)
{
    if (!connection.isConnected())
        return;
    const auto size = text.getNumBytesAsUTF8();
    juce::ignoreUnused(::send(connection.getRawSocketHandle(), text.toRawUTF8(), size, MSG_NOSIGNAL));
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

void LoopbackServer::run()
{
    while (!threadShouldExit() && socket != nullptr)
    {
        const int ready = socket->waitUntilReady(true, kConnectionWaitMs);
        if (ready < 0)
            wait(kDataWaitMs);
        if (ready <= 0)
            continue;

        std::unique_ptr<juce::StreamingSocket> connection(socket->waitForNextConnection());
        if (connection != nullptr)
            serve(*connection);
    }
}

void LoopbackServer::serve(juce::StreamingSocket& connection)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)kRequestTimeMs;
    std::string buffer;
    char chunk[kReadChunk];

    while (!threadShouldExit() && juce::Time::getMillisecondCounter() < deadline &&
           buffer.size() < (size_t)kMaxRequestBytes)
    {
        const int ready = connection.waitUntilReady(true, kDataWaitMs);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;

        const int room = std::min(kReadChunk, kMaxRequestBytes - (int)buffer.size());
        const int got = connection.read(chunk, room, false);
        if (got <= 0)
            break;
        buffer.append(chunk, (size_t)got);
        if (buffer.find("\r\n\r\n") != std::string::npos)
            break;
    }
    if (threadShouldExit())
        return;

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
        return;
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
}

} // namespace t3k::ui
