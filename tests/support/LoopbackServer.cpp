#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace tolvane::test
{
namespace
{
constexpr int kPollMs = 20;

bool sendAll(int fd, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size())
    {
        const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += (size_t)n;
    }
    return true;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return text;
}

const char* reason(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

LoopbackServer::LoopbackServer(Handler h, std::chrono::seconds lifetime)
    : handler(std::move(h)), deadline(std::chrono::steady_clock::now() + lifetime)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);

    if (listener < 0 || ::bind(listener, (sockaddr*)&address, sizeof(address)) != 0 || ::listen(listener, 8) != 0 ||
        ::getsockname(listener, (sockaddr*)&address, &length) != 0)
        throw std::runtime_error("loopback server could not listen");

    port = ntohs(address.sin_port);
    thread = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer()
{
    stopping.store(true);
    thread.join();
    ::close(listener);
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return received;
}

void LoopbackServer::serve()
{
    while (!stopping.load() && std::chrono::steady_clock::now() < deadline)
    {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;

        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer(connection);
        ::close(connection);
    }
}

void LoopbackServer::answer(int connection)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos)
    {
        if (stopping.load() || std::chrono::steady_clock::now() >= deadline)
            return;
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, kPollMs) <= 0)
            continue;
        const auto n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return;
        head.append(buffer, (size_t)n);
    }

    Request request;
    const auto headEnd = head.find("\r\n\r\n");
    request.head = head.substr(0, headEnd + 2);
    request.body = head.substr(headEnd + 4);

    size_t announced = 0;
    for (const auto& value : headerValues(request, "Content-Length"))
        announced = (size_t)std::strtoull(value.c_str(), nullptr, 10);
    while (request.body.size() < announced)
    {
        if (stopping.load() || std::chrono::steady_clock::now() >= deadline)
            return;
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, kPollMs) <= 0)
            continue;
        const auto n = ::recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return;
        request.body.append(buffer, (size_t)n);
    }
    const auto firstSpace = head.find(' ');
    const auto secondSpace = head.find(' ', firstSpace + 1);
    request.method = head.substr(0, firstSpace);
    request.path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    {
        std::lock_guard<std::mutex> guard(mutex);
        received.push_back(request);
    }

    const auto response = handler(request);
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    out += "Connection: close\r\n";
    if (!response.stall)
        out += "Content-Length: " + std::to_string(response.declaredLength.value_or(response.body.size())) + "\r\n";
    out += response.headers + "\r\n";

    if (!sendAll(connection, out + response.body) || !response.stall)
        return;

    stallBegan.store(true);
    const std::string trickle(16, ' ');
    while (!stopping.load())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            stallTimedOut.store(true);
            return;
        }
        if (!sendAll(connection, trickle))
            return; // the client hung up
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::vector<std::string> headerValues(const LoopbackServer::Request& request, const std::string& name)
{
    std::vector<std::string> values;
    const auto wanted = lowerCase(name) + ":";
    size_t start = request.head.find("\r\n");
    while (start != std::string::npos && start + 2 < request.head.size())
    {
        const auto lineStart = start + 2;
        const auto lineEnd = request.head.find("\r\n", lineStart);
        const auto line = request.head.substr(lineStart, lineEnd - lineStart);
        if (lowerCase(line.substr(0, wanted.size())) == wanted)
        {
            auto value = line.substr(wanted.size());
            value.erase(0, value.find_first_not_of(' '));
            values.push_back(value);
        }
        start = lineEnd;
    }
    return values;
}

LoopbackServer::Response redirectTo(const std::string& location)
{
    LoopbackServer::Response response;
    response.status = 302;
    response.headers = "Location: " + location + "\r\n";
    return response;
}

} // namespace tolvane::test
