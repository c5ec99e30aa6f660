// The network transport against loopback servers started by each test: what goes out, what comes back,
// redirects and the token, the bounds on an exchange, and shutting down with exchanges in flight.
#include "amp/tone3000/t3k/HttpClient.h"
#include "amp/tone3000/t3k/HttpExchange.h"

#include "tests/framework/common/TestHelpers.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace t3k::ui;
using tolvane::test::headerValues;
using tolvane::test::LoopbackServer;
using tolvane::test::redirectTo;
using tolvane::test::runMessagesFor;
using tolvane::test::runMessagesUntil;

/** Every exchange of this suite goes to a loopback server: plain http to this machine is allowed, as a client
    of a loopback service allows it. */
class HttpClientSuite : public ::testing::Test
{
protected:
    void SetUp() override { setPlainLoopbackAllowed(true); }
};

constexpr juce::int64 kMaxBody = 4 * 1024 * 1024;

LoopbackServer::Response answer(int status, std::string body)
{
    LoopbackServer::Response response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

/** Sends one request and waits for its answer; fails the test unless exactly one callback comes. */
HttpResponse sendAndWait(HttpClient& client, HttpRequest request)
{
    auto answers = std::make_shared<std::vector<HttpResponse>>();
    client.send(std::move(request), [answers](HttpResponse r) { answers->push_back(std::move(r)); });
    EXPECT_TRUE(runMessagesUntil([&] { return !answers->empty(); }, 30000));
    runMessagesFor(50);
    EXPECT_EQ(answers->size(), 1u);
    return answers->empty() ? HttpResponse{-1, {}, -1} : answers->front();
}

HttpRequest get(const std::string& url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

TEST_F(HttpClientSuite, ExchangesGoOutAndComeBackAsSent)
{
    LoopbackServer server(
        [](const LoopbackServer::Request& request)
        {
            if (request.path == "/missing")
                return answer(404, R"({"error":"not_found"})");
            if (request.path == "/broken")
                return answer(500, "server fell over");
            return answer(200, "seen " + request.method + " " + request.body);
        });

    struct Case
    {
        const char* name;
        HttpRequest request;
        const char* path; // as the server saw it
        const char* method;
        std::optional<std::string> contentType;
        int status;
        std::string body;
    };

    const auto make = [&](const char* path, const char* method, const char* body, const char* type)
    {
        HttpRequest r = get(server.url(path));
        r.method = method;
        r.body = body;
        r.contentType = type;
        return r;
    };

    std::vector<Case> cases = {
        {"plain GET", make("/user", "GET", "", ""), "/user", "GET", std::nullopt, 200, "seen GET "},
        {"form POST", make("/api/v1/oauth/token", "POST", "grant_type=x", "application/x-www-form-urlencoded"),
         "/api/v1/oauth/token", "POST", "application/x-www-form-urlencoded", 200, "seen POST grant_type=x"},
        {"body without type", make("/raw", "POST", "abc", ""), "/raw", "POST", std::nullopt, 200, "seen POST abc"},
        {"PUT with JSON", make("/list", "PUT", "{\"a\":1}", "application/json"), "/list", "PUT", "application/json",
         200, "seen PUT {\"a\":1}"},
        {"DELETE", make("/tones/7", "DELETE", "", ""), "/tones/7", "DELETE", std::nullopt, 200, "seen DELETE "},
        {"query", make("/search?creators=ann,bob&q=big%20amp", "GET", "", ""), "/search?creators=ann%2Cbob&q=big%20amp",
         "GET", std::nullopt, 200, "seen GET "},
        {"404", make("/missing", "GET", "", ""), "/missing", "GET", std::nullopt, 404, R"({"error":"not_found"})"},
        {"500", make("/broken", "GET", "", ""), "/broken", "GET", std::nullopt, 500, "server fell over"},
    };

    HttpClient client;
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = server.requests().size();
        const auto response = sendAndWait(client, c.request);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body.toStdString(), c.body);
        EXPECT_GE(response.elapsedMs, 0);

        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), before + 1);
        const auto& request = seen.back();
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.method, c.method);
        const auto types = headerValues(request, "Content-Type");
        if (c.contentType)
            EXPECT_EQ(types, std::vector<std::string>{*c.contentType});
        else
            EXPECT_TRUE(types.empty()) << types.front();
    }

    // Two names differing only in case are one header, with the later value, sent once.
    auto request = get(server.url("/headers"));
    request.headers.set("X-Client", "first");
    request.headers.set("Accept", "application/json");
    request.headers.set("x-client", "second");
    sendAndWait(client, request);
    const auto& seen = server.requests().back();
    EXPECT_EQ(headerValues(seen, "X-Client"), std::vector<std::string>{"second"});
    EXPECT_EQ(headerValues(seen, "Accept"), std::vector<std::string>{"application/json"});
}

TEST_F(HttpClientSuite, DeadPortGivesOneCallbackWithStatusZero)
{
    std::string url;
    {
        LoopbackServer gone([](const LoopbackServer::Request&) { return answer(200, "never"); });
        url = gone.url("/user");
    }

    HttpClient client;
    const auto response = sendAndWait(client, get(url));
    EXPECT_EQ(response.status, 0);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_GE(response.elapsedMs, 0);
    EXPECT_LT(response.elapsedMs, 15000);
}

TEST_F(HttpClientSuite, RedirectsKeepTheTokenOnlyWithinTheOrigin)
{
    LoopbackServer other([](const LoopbackServer::Request&) { return answer(200, "elsewhere"); });
    LoopbackServer server(
        [&other](const LoopbackServer::Request& request)
        {
            if (request.path == "/same")
                return redirectTo("/final");
            if (request.path == "/away")
                return redirectTo(other.url("/file.nam"));
            if (request.path == "/disk")
                return redirectTo("file:///etc/passwd");
            if (request.path == "/plain-http")
                return redirectTo("http://example.com/");
            if (request.path.rfind("/hop/", 0) == 0) // /hop/N redirects to /hop/N-1; /hop/0 answers
            {
                const int left = std::stoi(request.path.substr(5));
                if (left > 0)
                    return redirectTo("/hop/" + std::to_string(left - 1));
            }
            return answer(200, "here");
        });

    HttpClient client;
    const auto withToken = [&](const std::string& path)
    {
        auto request = get(server.url(path));
        request.headers.set("authorization", "Bearer secret-token"); // dropped whatever its case
        request.headers.set("X-Trace", "kept");
        return request;
    };

    auto response = sendAndWait(client, withToken("/same"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "here");
    EXPECT_EQ(server.requests().back().path, "/final");
    EXPECT_EQ(headerValues(server.requests().back(), "Authorization"), std::vector<std::string>{"Bearer secret-token"});

    // Another port is another origin: the file arrives, the token does not travel with it.
    response = sendAndWait(client, withToken("/away"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "elsewhere");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_TRUE(headerValues(other.requests().back(), "Authorization").empty());
    EXPECT_EQ(headerValues(other.requests().back(), "X-Trace"), std::vector<std::string>{"kept"});

    const struct
    {
        const char* path;
        int status;
    } ends[] = {
        {"/disk", 0},       // curl would read it from disk
        {"/plain-http", 0}, // the network in clear
        {"/hop/5", 200},    // five redirects are followed
        {"/hop/6", 0},      // the sixth is not
    };
    for (const auto& end : ends)
    {
        response = sendAndWait(client, withToken(end.path));
        EXPECT_EQ(response.status, end.status) << end.path;
        if (end.status == 0)
            EXPECT_TRUE(response.body.isEmpty()) << end.path;
    }
    EXPECT_EQ(other.requests().size(), 1u);
}

TEST_F(HttpClientSuite, OversizeBrokenOffAndStalledTransfersGiveStatusZero)
{
    LoopbackServer server(
        [](const LoopbackServer::Request& request)
        {
            if (request.path == "/full")
                return answer(200, std::string((size_t)kMaxBody, 'x'));
            if (request.path == "/over")
                return answer(200, std::string((size_t)kMaxBody + 1, 'x'));
            auto response = answer(200, R"({"id": 1})");
            if (request.path == "/cut")
                response.declaredLength = response.body.size() + 100; // the connection closes early
            if (request.path == "/stall")
                response.stall = true;
            return response;
        });

    // The whole-exchange limit is shortened for the test; the transport's default is 60 s.
    ExchangeLimits limits;
    limits.maxTotalMs = 1500;
    HttpClient client(limits);

    const auto full = sendAndWait(client, get(server.url("/full")));
    EXPECT_EQ(full.status, 200);
    EXPECT_EQ(full.body.length(), (int)kMaxBody);

    for (const char* path : {"/over", "/cut", "/stall"})
    {
        const auto response = sendAndWait(client, get(server.url(path)));
        EXPECT_EQ(response.status, 0) << path;
        EXPECT_TRUE(response.body.isEmpty()) << path;
    }
    EXPECT_TRUE(server.stallStarted());
}

TEST_F(HttpClientSuite, DestroyingTheClientCallsNothingBackAndReturnsPromptly)
{
    LoopbackServer server(
        [](const LoopbackServer::Request&)
        {
            auto response = answer(200, "{}");
            response.stall = true;
            return response;
        },
        std::chrono::seconds(30));

    auto calls = std::make_shared<int>(0);
    auto client = std::make_unique<HttpClient>();
    for (int i = 0; i < 6; ++i) // 3 running (one stalled reading, two waiting for their answer), 3 queued
        client->send(get(server.url("/user")), [calls](HttpResponse) { ++*calls; });

    ASSERT_TRUE(runMessagesUntil([&] { return server.stallStarted(); }));

    const auto start = std::chrono::steady_clock::now();
    client.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(2500));

    runMessagesFor(500);
    EXPECT_EQ(*calls, 0);
    EXPECT_FALSE(server.stallRanOut());
}

TEST_F(HttpClientSuite, AnswersComeOnTheMessageThreadNeverInsideSend)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return answer(200, "ok"); });
    HttpClient client;

    bool onMessageThread = false;
    int calls = 0;
    client.send(get(server.url("/a")),
                [&](HttpResponse)
                {
                    ++calls;
                    onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                });
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(runMessagesUntil([&] { return calls > 0; }));
    EXPECT_TRUE(onMessageThread);
}
} // namespace
