// The sign-in primitives: base64url and PKCE values, and the redirect listener driven over raw sockets.
#include "amp/tone3000/t3k/LoopbackServer.h"
#include "amp/tone3000/t3k/OAuth.h"

#include "tests/framework/common/TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using namespace t3k::ui;
using tolvane::test::runMessagesFor;
using tolvane::test::runMessagesUntil;
using Clock = std::chrono::steady_clock;

/** A raw connection to 127.0.0.1:port, or -1 when refused. */
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((uint16_t)port);
    if (::connect(fd, (sockaddr*)&address, sizeof(address)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Exchange
{
    std::string answer;
    int ms = 0;
};

/** Sends the pieces with a pause between them, then reads until the listener closes (at most 6 s) while
    the message loop runs. */
Exchange talk(int port, const std::vector<std::string>& pieces, int pauseMs = 60)
{
    Exchange result;
    const int fd = connectTo(port);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return result;

    const auto start = Clock::now();
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        if (i > 0)
            runMessagesFor(pauseMs);
        ::send(fd, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL);
    }
    char buffer[4096];
    while (Clock::now() - start < std::chrono::seconds(6))
    {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 20) <= 0)
        {
            runMessagesFor(1);
            continue;
        }
        const auto n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        result.answer.append(buffer, (size_t)n);
    }
    result.ms = (int)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    ::close(fd);
    return result;
}

bool isNotFound(const std::string& answer)
{
    return answer.rfind("HTTP/1.1 404 Not Found\r\n", 0) == 0 &&
           answer.find("\r\nContent-Length: 0\r\n") != std::string::npos && answer.size() > 4 &&
           answer.compare(answer.size() - 4, 4, "\r\n\r\n") == 0;
}

bool base64urlAlphabet(const juce::String& text)
{
    return text.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
}

TEST(OAuth, Base64urlAndPkce)
{
    const unsigned char bytes[] = {0xfb, 0xff, 0xfe};
    EXPECT_EQ(oauth::base64url(bytes, 1), "-w");
    EXPECT_EQ(oauth::base64url(bytes, 2), "-_8");
    EXPECT_EQ(oauth::base64url(bytes, 3), "-__-");
    EXPECT_EQ(oauth::base64url(bytes, 0), "");

    // The worked example of the PKCE standard.
    EXPECT_EQ(oauth::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

    std::set<juce::String> seen;
    for (int i = 0; i < 20; ++i)
    {
        const auto pkce = oauth::Pkce::generate();
        EXPECT_TRUE(pkce.valid());
        EXPECT_EQ(pkce.verifier.length(), 43);
        EXPECT_EQ(pkce.challenge.length(), 43);
        EXPECT_EQ(pkce.state.length(), 22);
        EXPECT_TRUE(base64urlAlphabet(pkce.verifier + pkce.challenge + pkce.state));
        EXPECT_EQ(pkce.challenge, oauth::challengeFor(pkce.verifier));
        seen.insert(pkce.verifier);
        seen.insert(pkce.state);
    }
    EXPECT_EQ(seen.size(), 40u);
    EXPECT_EQ(oauth::randomBase64url(0), "");
}

TEST(SignInListener, AnswersOnlyTheRedirectAndHandsOverItsQuery)
{
    LoopbackServer listener;
    std::vector<juce::String> queries;
    ASSERT_TRUE(listener.start());
    listener.onQuery = [&](const juce::String& q) { queries.push_back(q); };
    const int port = listener.port();
    ASSERT_GT(port, 0);

    // Another path, a POST to "/": 404. A silent connection and an endless request line are closed without
    // an answer (there is no request to judge), and the listener waits on.
    EXPECT_TRUE(isNotFound(talk(port, {"GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n"}).answer));
    EXPECT_TRUE(isNotFound(talk(port, {"POST /?code=x HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}).answer));
    EXPECT_TRUE(talk(port, {}).answer.empty());
    EXPECT_TRUE(talk(port, {std::string(20000, 'x')}).answer.empty());
    // A whole request line whose head never ends is judged by its line once its time is up.
    EXPECT_TRUE(isNotFound(talk(port, {"GET /other HTTP/1.1\r\nHost: loc"}).answer));
    EXPECT_TRUE(queries.empty());

    // The redirect, its request line split over several writes.
    const auto page = talk(port, {"GE", "T /?code=abc&state=s", "t HTTP/1.1\r\nHost: localhost", "\r\n\r\n"});
    EXPECT_EQ(page.answer.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", 0), 0u);
    EXPECT_NE(page.answer.find("You can return to the TONE3000 plugin."), std::string::npos);
    const auto body = page.answer.substr(page.answer.find("\r\n\r\n") + 4);
    EXPECT_NE(page.answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    ASSERT_TRUE(runMessagesUntil([&] { return !queries.empty(); }, 2000));
    EXPECT_EQ(queries, std::vector<juce::String>{"code=abc&state=st"});

    // One redirect per start: the run has ended; the session's stop then closes the port.
    EXPECT_TRUE(runMessagesUntil([&] { return !listener.isThreadRunning(); }, 2000));
    listener.stop();
    EXPECT_LT(connectTo(port), 0);
}

TEST(SignInListener, StalledConnectionsNeitherDelayNorEndTheSignIn)
{
    LoopbackServer listener;
    std::vector<juce::String> queries;
    ASSERT_TRUE(listener.start());
    listener.onQuery = [&](const juce::String& q) { queries.push_back(q); };
    const int port = listener.port();

    // Ten idle connections and one whose request line stops half way, all left open.
    std::vector<int> stalled;
    for (int i = 0; i < 10; ++i)
        stalled.push_back(connectTo(port));
    const int partial = connectTo(port);
    const std::string half = "GET /?code=abc&state=s";
    ::send(partial, half.data(), half.size(), MSG_NOSIGNAL);
    runMessagesFor(200);

    // The browser's redirect is answered while they are all still open.
    const auto start = Clock::now();
    const auto page = talk(port, {"GET /?code=abc&state=st HTTP/1.1\r\nHost: localhost\r\n\r\n"});
    EXPECT_EQ(page.answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.answer;
    ASSERT_TRUE(runMessagesUntil([&] { return !queries.empty(); }, 10000));
    EXPECT_EQ(queries, std::vector<juce::String>{"code=abc&state=st"}); // never the cut line
    std::printf("[ measured ] redirect behind 10 idle and 1 partial connection answered after %d ms\n",
                (int)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    for (int fd : stalled)
        ::close(fd);
    ::close(partial);
    listener.stop();
}

TEST(SignInListener, ABareRedirectGivesAnEmptyQuery)
{
    LoopbackServer listener;
    std::optional<juce::String> query;
    ASSERT_TRUE(listener.start());
    listener.onQuery = [&](const juce::String& q) { query = q; };
    const auto page = talk(listener.port(), {"GET / HTTP/1.1\r\n\r\n"});
    EXPECT_EQ(page.answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    ASSERT_TRUE(runMessagesUntil([&] { return query.has_value(); }, 2000));
    EXPECT_EQ(*query, "");

    // Headers that never end are judged as they stand once the time is up.
    query.reset();
    ASSERT_TRUE(listener.start());
    const auto late = talk(listener.port(), {"GET /?code=late HTTP/1.1\r\nHost: loc"});
    EXPECT_EQ(late.answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_GE(late.ms, 2800);
    ASSERT_TRUE(runMessagesUntil([&] { return query.has_value(); }, 2000));
    EXPECT_EQ(*query, "code=late");
}

TEST(SignInListener, EachStartListensAnewAndStopsTheOldRun)
{
    LoopbackServer listener;
    ASSERT_TRUE(listener.start());
    const int first = listener.port();
    ASSERT_TRUE(listener.start());
    const int second = listener.port();
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_LT(connectTo(first), 0);
    EXPECT_TRUE(isNotFound(talk(second, {"GET /x HTTP/1.1\r\n\r\n"}).answer));

    // A query from a run that was replaced before it was handed over is dropped.
    std::vector<juce::String> queries;
    listener.onQuery = [&](const juce::String& q) { queries.push_back(q); };
    const int fd = connectTo(second);
    const std::string redirect = "GET /?code=old HTTP/1.1\r\n\r\n";
    ::send(fd, redirect.data(), redirect.size(), MSG_NOSIGNAL);
    // Without running the message loop: the answer is posted, then the listener restarts.
    pollfd readable{fd, POLLIN, 0};
    ::poll(&readable, 1, 2000);
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(listener.start());
    runMessagesFor(200);
    EXPECT_TRUE(queries.empty());

    listener.stop();
    EXPECT_EQ(listener.port(), 0);
    listener.stop(); // twice is harmless

    // Destroyed with a query on its way: dropped.
    auto doomed = std::make_unique<LoopbackServer>();
    ASSERT_TRUE(doomed->start());
    doomed->onQuery = [&](const juce::String& q) { queries.push_back(q); };
    const int fd2 = connectTo(doomed->port());
    ::send(fd2, redirect.data(), redirect.size(), MSG_NOSIGNAL);
    pollfd answered{fd2, POLLIN, 0};
    ::poll(&answered, 1, 2000);
    ::close(fd2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    doomed.reset();
    runMessagesFor(200);
    EXPECT_TRUE(queries.empty());
}

TEST(SignInListener, HttpResponseIsWholeAndCountsBytes)
{
    EXPECT_EQ(httpResponse(404, "Not Found", {}),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
    const auto text = httpResponse(200, "OK", juce::String::fromUTF8("\xc3\xa9"));
    EXPECT_TRUE(text.contains("Content-Length: 2\r\n"));
    EXPECT_TRUE(signInDonePage().contains("<title>TONE3000</title>"));
    EXPECT_TRUE(signInDonePage().contains("This window can be closed."));
    EXPECT_TRUE(signInDonePage().contains("window.close()"));
}

} // namespace
