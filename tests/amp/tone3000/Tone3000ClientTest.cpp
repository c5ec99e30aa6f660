// The API client through the network transport against a loopback service started by each test: one
// refresh however many requests wait, the freshness margin, refusals that sign out and those that do not,
// two programs on one token file, the retry after a 401, JSON answers, the legacy token entry, and the
// addresses the bearer token is never sent to.
#include "amp/tone3000/t3k/Tone3000Client.h"
#include "amp/tone3000/t3k/HttpClient.h"
#include "amp/tone3000/t3k/UiPrefs.h"

#include "tests/framework/common/TestHelpers.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
using namespace t3k::ui;
using tolvane::test::headerValues;
using tolvane::test::LoopbackServer;
using tolvane::test::runMessagesFor;
using tolvane::test::runMessagesUntil;
using Request = LoopbackServer::Request;
using Response = LoopbackServer::Response;

constexpr juce::int64 kNow = 1'800'000'000'000;
constexpr const char* kClientId = "t3k_pub_00000000000000000000000000000000";

Response answer(int status, std::string body)
{
    Response response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

/** A stand-in TONE3000 service: scripted answers for the token endpoint and for everything else. */
class Service
{
public:
    using Script = std::function<Response(const Request&)>;

    Service()
        : token(
              [](const Request&) {
                  return answer(200,
                                R"({"access_token":"new-access","refresh_token":"new-refresh","expires_in":3600})");
              }),
          api(
              [](const Request& r)
              {
                  return answer(200, R"({"auth":")" +
                                         (headerValues(r, "Authorization").empty()
                                              ? std::string()
                                              : headerValues(r, "Authorization").front()) +
                                         "\"}");
              })
    {
    }

    void onToken(Script s)
    {
        std::lock_guard<std::mutex> guard(mutex);
        token = std::move(s);
    }

    void onApi(Script s)
    {
        std::lock_guard<std::mutex> guard(mutex);
        api = std::move(s);
    }

    std::vector<Request> tokenPosts() const { return filter(true); }
    std::vector<Request> apiCalls() const { return filter(false); }
    std::string url() const { return server.url(""); }

private:
    static bool isToken(const Request& r) { return r.path == Tone3000Client::kTokenPath; }

    std::vector<Request> filter(bool tokens) const
    {
        std::vector<Request> out;
        for (auto& r : server.requests())
            if (isToken(r) == tokens)
                out.push_back(r);
        return out;
    }

    mutable std::mutex mutex;
    Script token, api;
    LoopbackServer server{[this](const Request& r)
                          {
                              Script script;
                              {
                                  std::lock_guard<std::mutex> guard(mutex);
                                  script = isToken(r) ? token : api;
                              }
                              return script(r);
                          }};
};

/** Forwards to the real transport and remembers what was handed to it, in order. */
struct RecordingTransport final : HttpTransport
{
    explicit RecordingTransport(HttpTransport& t) : inner(t) {}
    void send(HttpRequest request, std::function<void(HttpResponse)> callback) override
    {
        sent.push_back(request);
        inner.send(std::move(request), std::move(callback));
    }
    HttpTransport& inner;
    std::vector<HttpRequest> sent;
};

/** A lock file of this test run alone, in its own temporary folder (JUCE takes an absolute name as the path). */
juce::String lockName()
{
    static const auto folder = tolvane::test::temporaryFolder();
    return juce::String::fromUTF8((folder / (std::string(UiPrefs::kLockName) + "-client-test")).c_str());
}

/** One program: its settings file, lock, preferences, transport and client, pointed at `service` through
    the settings as the session does it. Programs made with the same `folder` share their files. */
struct Program
{
    Program(const std::string& base, const juce::File& folder)
        : settingsFile(UiPrefs::openSettingsFile(folder.getChildFile("T3K").getChildFile(UiPrefs::kFileName))),
          prefs(settingsFile.get(), &lock), transport(http)
    {
        prefs.set(ServiceSettings::kBaseUrlKey, base);
        client = std::make_unique<Tone3000Client>(transport, prefs, ServiceSettings::fromPrefs(prefs),
                                                  folder.getChildFile("tokens").getChildFile("tokens.json"));
        client->now = [this] { return clock; };
        client->onSignedOut = [this] { ++signedOut; };
        client->onTokens = [this](const Tokens& t) { told.push_back(t); };
    }

    std::unique_ptr<juce::PropertiesFile> settingsFile;
    juce::InterProcessLock lock{lockName()};
    UiPrefs prefs;
    HttpClient http;
    RecordingTransport transport;
    std::unique_ptr<Tone3000Client> client;
    juce::int64 clock = kNow;
    int signedOut = 0;
    std::vector<Tokens> told;
};

juce::File freshFolder()
{
    return juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str()));
}

/** The outcomes of calls, in the order they arrived. */
template <typename T>
struct Outcomes
{
    std::function<void(T)> add()
    {
        return [list = list](T value) { list->push_back(std::move(value)); };
    }
    bool waitFor(size_t n, int ms = 20000)
    {
        const bool got = runMessagesUntil([&] { return list->size() >= n; }, ms);
        runMessagesFor(50);
        return got;
    }
    std::shared_ptr<std::vector<T>> list = std::make_shared<std::vector<T>>();
};

const Tokens kStale{"old-access", "old-refresh", kNow - 1};
const Tokens kFresh{"old-access", "old-refresh", kNow + 3'600'000};

std::string bearerOf(const Request& r)
{
    const auto values = headerValues(r, "Authorization");
    return values.empty() ? std::string() : values.front();
}

TEST(Tone3000Client, ManyRequestsOnAStaleTokenShareOneRefresh)
{
    Service service;
    Program program(service.url(), freshFolder());
    auto& client = *program.client;
    client.setTokens(kStale);
    program.told.clear();

    Outcomes<Result<HttpResponse>> outcomes;
    for (int i = 1; i <= 5; ++i)
        client.fetch("/api/v1/tones/" + juce::String(i), "GET", {}, outcomes.add());
    EXPECT_TRUE(client.refreshing());
    ASSERT_TRUE(outcomes.waitFor(5));

    const auto posts = service.tokenPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(headerValues(posts[0], "Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
    EXPECT_EQ(posts[0].body, std::string("grant_type=refresh_token&refresh_token=old-refresh&client_id=") + kClientId);

    const auto calls = service.apiCalls();
    ASSERT_EQ(calls.size(), 5u);
    for (auto& call : calls)
        EXPECT_EQ(bearerOf(call), "Bearer new-access");
    for (auto& outcome : *outcomes.list)
    {
        ASSERT_TRUE(outcome.ok()) << outcome.error;
        EXPECT_EQ(outcome.value->status, 200);
    }

    // Handed to the transport in the order they were asked for, after the one grant.
    ASSERT_EQ(program.transport.sent.size(), 6u);
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(program.transport.sent[(size_t)i].url.endsWith("/api/v1/tones/" + juce::String(i)));

    const Tokens refreshed{"new-access", "new-refresh", kNow + 3'600'000};
    EXPECT_EQ(client.tokens(), refreshed);
    ASSERT_EQ(program.told.size(), 1u);
    EXPECT_EQ(program.told[0], refreshed);
    EXPECT_FALSE(client.refreshing());
}

TEST(Tone3000Client, FreshnessHasAMinuteOfMarginAndNoLifetimeExpiresAtOnce)
{
    for (auto [left, refreshes] : {std::pair{59'000, 1u}, std::pair{60'000, 0u}, std::pair{61'000, 0u}})
    {
        SCOPED_TRACE(left);
        Service service;
        Program program(service.url(), freshFolder());
        program.client->setTokens({"old-access", "old-refresh", kNow + left});
        Outcomes<Result<juce::String>> tokens;
        program.client->getAccessToken(tokens.add());
        ASSERT_TRUE(tokens.waitFor(1));
        EXPECT_EQ(service.tokenPosts().size(), refreshes);
        EXPECT_EQ(*tokens.list->front().value, refreshes ? "new-access" : "old-access");
    }

    Service service;
    service.onToken([](const Request&) { return answer(200, R"({"access_token":"short","refresh_token":"r"})"); });
    Program program(service.url(), freshFolder());
    program.client->setTokens(kStale);
    Outcomes<Result<HttpResponse>> outcomes;
    program.client->fetch("/api/v1/user", "GET", {}, outcomes.add());
    ASSERT_TRUE(outcomes.waitFor(1));
    EXPECT_EQ(program.client->tokens()->expiresAt, kNow);
    program.client->fetch("/api/v1/user", "GET", {}, outcomes.add());
    ASSERT_TRUE(outcomes.waitFor(2));
    EXPECT_EQ(service.tokenPosts().size(), 2u);
}

TEST(Tone3000Client, TokenAnswersAreReadByTheirRules)
{
    Service service;
    Program program(service.url(), freshFolder());

    juce::String deep = R"({"access_token":"a","x":)";
    for (int i = 0; i < 100; ++i)
        deep << "[";

    struct Case
    {
        const char* name;
        int status;
        std::string body;
        juce::String error;              // empty: a record is expected
        juce::int64 expiresAt = 0;       // of the record
        juce::String refreshToken = "r"; // of the record
    };
    const Case cases[] = {
        {"whole", 200, R"({"access_token":"a","refresh_token":"r","expires_in":3600})", "", kNow + 3'600'000},
        {"text lifetime", 200, R"({"access_token":"a","refresh_token":"r","expires_in":"120s"})", "", kNow + 120'000},
        {"lifetime not a number", 200, R"({"access_token":"a","refresh_token":"r","expires_in":"soon"})", "", kNow},
        {"negative lifetime", 200, R"({"access_token":"a","refresh_token":"r","expires_in":-50})", "", kNow},
        {"huge lifetime", 200, R"({"access_token":"a","refresh_token":"r","expires_in":1e300})", "",
         kNow + 1'000'000'000'000},
        {"no refresh token", 200, R"({"access_token":"a","expires_in":1})", "", kNow + 1000, ""},
        {"not JSON", 200, "<html>hello</html>", "token_refresh_failed"},
        {"numeric access token", 200, R"({"access_token":12345,"refresh_token":"r"})", "token_refresh_failed"},
        {"empty access token", 200, R"({"access_token":"","refresh_token":"r"})", "token_refresh_failed"},
        {"array", 200, R"([{"access_token":"a"}])", "token_refresh_failed"},
        {"too deep", 200, deep.toStdString(), "token_refresh_failed"},
        {"refused for good", 400, R"({"error":"invalid_grant"})", "invalid_grant"},
        {"refused, 401", 401, R"({"error_code":"refresh_token_not_found"})", "refresh_token_not_found"},
        {"final word on a 500", 500, R"({"error":"invalid_grant"})", "token_refresh_failed"},
        {"other code passes", 503, R"({"error":"","error_code":"slow_down"})", "slow_down"},
        {"no code", 502, "Bad gateway", "token_refresh_failed"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        service.onToken([&c](const Request&) { return answer(c.status, c.body); });
        Outcomes<Result<Tokens>> outcomes;
        juce::StringPairArray form(false);
        form.set("grant_type", "refresh_token");
        program.client->postTokenForm(form, outcomes.add());
        ASSERT_TRUE(outcomes.waitFor(1));
        const auto& result = outcomes.list->front();
        if (c.error.isEmpty())
        {
            ASSERT_TRUE(result.ok()) << result.error;
            EXPECT_EQ(*result.value, (Tokens{"a", c.refreshToken, c.expiresAt}));
        }
        else
        {
            EXPECT_EQ(result.error, c.error);
        }
    }
    EXPECT_FALSE(program.client->tokens().has_value()); // a grant's answer is never stored by itself

    // The code exchange: the form in its order, a failure without a code named as an exchange failure.
    service.onToken([](const Request&) { return answer(502, ""); });
    Outcomes<Result<Tokens>> exchanged;
    program.client->exchangeCode("c o/de", "verifier~1", "http://127.0.0.1:5000/", exchanged.add());
    ASSERT_TRUE(exchanged.waitFor(1));
    EXPECT_EQ(exchanged.list->front().error, "token_exchange_failed");
    EXPECT_EQ(service.tokenPosts().back().body,
              std::string("grant_type=authorization_code&code=c%20o%2Fde&code_verifier=verifier~1") +
                  "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2F&client_id=" + kClientId);
}

TEST(Tone3000Client, OnlyAFinalRefusalSignsOut)
{
    struct Case
    {
        int status;
        const char* body;
        bool erased;
    };
    for (const auto& c :
         {Case{400, R"({"error":"invalid_grant"})", true}, Case{401, R"({"error":"refresh_token_already_used"})", true},
          Case{500, R"({"error":"invalid_grant"})", false}, Case{400, R"({"error":"temporarily_unavailable"})", false},
          Case{200, "{}", false}})
    {
        SCOPED_TRACE(c.body + std::string(" ") + std::to_string(c.status));
        Service service;
        service.onToken([&c](const Request&) { return answer(c.status, c.body); });
        Program program(service.url(), freshFolder());
        program.client->setTokens(kStale);

        Outcomes<Result<HttpResponse>> outcomes;
        program.client->fetch("/api/v1/user", "GET", {}, outcomes.add());
        program.client->fetch("/api/v1/tones/1", "GET", {}, outcomes.add());
        ASSERT_TRUE(outcomes.waitFor(2));

        EXPECT_EQ(service.tokenPosts().size(), 1u);
        EXPECT_TRUE(service.apiCalls().empty());
        for (auto& outcome : *outcomes.list)
            EXPECT_EQ(outcome.error, "token_refresh_failed");
        EXPECT_EQ(program.signedOut, c.erased ? 1 : 0);
        EXPECT_EQ(program.client->tokens().has_value(), !c.erased);
    }
}

TEST(Tone3000Client, AFailedRefreshTakesTheTokenAnotherProgramRotated)
{
    // Two programs on one token file, both with a stale record, both refreshing with the same refresh
    // token. The service honours it once and refuses it the second time (after the winner stored its
    // record): the loser must take the winner's token, not sign out and not refresh again.
    Service service;
    const auto folder = freshFolder();
    Program first(service.url(), folder), second(service.url(), folder);
    const auto tokenFile = folder.getChildFile("tokens").getChildFile("tokens.json");

    std::atomic<int> grants{0};
    service.onToken(
        [&](const Request&)
        {
            if (grants++ == 0)
                return answer(200, R"({"access_token":"rotated","refresh_token":"r2","expires_in":3600})");
            for (int i = 0; i < 500 && !tokenFile.loadFileAsString().contains("rotated"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return answer(400, R"({"error":"refresh_token_already_used"})");
        });

    first.client->setTokens(kStale);
    Outcomes<Result<HttpResponse>> outcomes;
    first.client->fetch("/api/v1/user", "GET", {}, outcomes.add());
    second.client->fetch("/api/v1/user", "GET", {}, outcomes.add());
    ASSERT_TRUE(outcomes.waitFor(2));

    EXPECT_EQ(service.tokenPosts().size(), 2u);
    ASSERT_EQ(service.apiCalls().size(), 2u);
    for (auto& call : service.apiCalls())
        EXPECT_EQ(bearerOf(call), "Bearer rotated");
    for (auto& outcome : *outcomes.list)
        EXPECT_TRUE(outcome.ok()) << outcome.error;
    EXPECT_EQ(first.signedOut + second.signedOut, 0);
    EXPECT_EQ(first.client->tokens(), (Tokens{"rotated", "r2", kNow + 3'600'000}));
}

TEST(Tone3000Client, A401ForcesOneRefreshAndOneRetry)
{
    {
        // Refused twice: the second 401 reaches the caller as an answer.
        Service service;
        service.onApi([](const Request&) { return answer(401, R"({"error":"unauthorized"})"); });
        Program program(service.url(), freshFolder());
        program.client->setTokens(kFresh);
        program.told.clear();
        Outcomes<Result<HttpResponse>> outcomes;
        program.client->fetch("/api/v1/user", "GET", {}, outcomes.add());
        ASSERT_TRUE(outcomes.waitFor(1));
        ASSERT_TRUE(outcomes.list->front().ok());
        EXPECT_EQ(outcomes.list->front().value->status, 401);
        const auto calls = service.apiCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(bearerOf(calls[0]), "Bearer old-access");
        EXPECT_EQ(bearerOf(calls[1]), "Bearer new-access");
        EXPECT_EQ(service.tokenPosts().size(), 1u);
        ASSERT_GE(program.told.size(), 1u);
        EXPECT_EQ(program.told[0].expiresAt, 0); // marked expired before the refresh
        EXPECT_TRUE(program.client->tokens().has_value());
        EXPECT_EQ(program.signedOut, 0);
    }
    {
        // Refused once: the retry's answer.
        Service service;
        service.onApi([](const Request& r)
                      { return bearerOf(r) == "Bearer new-access" ? answer(200, "{}") : answer(401, ""); });
        Program program(service.url(), freshFolder());
        program.client->setTokens(kFresh);
        Outcomes<Result<HttpResponse>> outcomes;
        program.client->fetch("/api/v1/user", "PUT", {}, outcomes.add());
        ASSERT_TRUE(outcomes.waitFor(1));
        EXPECT_EQ(outcomes.list->front().value->status, 200);
        for (auto& call : service.apiCalls())
        {
            EXPECT_EQ(call.method, "PUT");
            EXPECT_EQ(headerValues(call, "Content-Type"), std::vector<std::string>{"application/json"});
        }
    }
    {
        // The record is gone by the time the 401 comes (signed out elsewhere): the 401 as it came.
        Service service;
        const auto folder = freshFolder();
        const auto tokenFile = folder.getChildFile("tokens").getChildFile("tokens.json");
        service.onApi(
            [&](const Request&)
            {
                std::filesystem::remove(tokenFile.getFullPathName().toStdString());
                return answer(401, "first");
            });
        Program program(service.url(), folder);
        program.client->setTokens(kFresh);
        Outcomes<Result<HttpResponse>> outcomes;
        program.client->fetch("/api/v1/user", "GET", {}, outcomes.add());
        ASSERT_TRUE(outcomes.waitFor(1));
        ASSERT_TRUE(outcomes.list->front().ok());
        EXPECT_EQ(outcomes.list->front().value->body, "first");
        EXPECT_EQ(service.apiCalls().size(), 1u);
        EXPECT_TRUE(service.tokenPosts().empty());
    }
}

TEST(Tone3000Client, GetJsonParsesSuccessesAndNamesFailures)
{
    Service service;
    juce::String deep;
    for (int i = 0; i < 100; ++i)
        deep << "[";
    service.onApi(
        [&](const Request& r)
        {
            if (r.path == "/api/v1/tones/1")
                return answer(200, R"({"id":1,"title":"Plexi"})");
            if (r.path == "/api/v1/tones/2")
                return answer(200, "not json at all");
            if (r.path == "/api/v1/tones/3")
                return answer(200, deep.toStdString());
            return answer(404, R"({"error":"not_found"})");
        });
    Program program(service.url(), freshFolder());
    program.client->setTokens(kFresh);

    Outcomes<Result<juce::var>> outcomes;
    for (int i = 1; i <= 4; ++i)
    {
        program.client->getJson("/api/v1/tones/" + juce::String(i), "getTone", outcomes.add());
        ASSERT_TRUE(outcomes.waitFor((size_t)i));
    }
    const auto& list = *outcomes.list;
    ASSERT_TRUE(list[0].ok());
    EXPECT_EQ((*list[0].value)["title"].toString(), "Plexi");
    // A 2xx that cannot be read (not JSON, too deep) is a named failure, never an empty document.
    EXPECT_EQ(list[1].error, "getTone failed: unreadable answer");
    EXPECT_EQ(list[2].error, "getTone failed: unreadable answer");
    EXPECT_EQ(list[3].error, "getTone failed: 404");
}

TEST(Tone3000Client, WithoutARecordTheClientSaysSoAtOnce)
{
    Service service;
    Program program(service.url(), freshFolder());
    std::vector<std::string> events;
    program.client->onSignedOut = [&] { events.push_back("signed out"); };
    program.client->getAccessToken([&](Result<juce::String> r) { events.push_back(r.error.toStdString()); });
    EXPECT_EQ(events, (std::vector<std::string>{"signed out", "not_authenticated"}));

    Outcomes<Result<juce::var>> outcomes;
    program.client->getJson("/api/v1/user", "getUser", outcomes.add());
    ASSERT_EQ(outcomes.list->size(), 1u);
    EXPECT_EQ(outcomes.list->front().error, "not_authenticated");
    runMessagesFor(100);
    EXPECT_TRUE(service.apiCalls().empty());

    // A stored record whose access token is empty counts as none.
    program.client->setTokens({"", "r", kNow + 3'600'000});
    EXPECT_FALSE(program.client->tokens().has_value());
}

TEST(Tone3000Client, TheLegacyEntryMovesIntoTheTokenFileOnce)
{
    Service service;
    const auto folder = freshFolder();
    const auto settingsFile = folder.getChildFile("T3K").getChildFile(UiPrefs::kFileName);
    const auto tokenFile = folder.getChildFile("tokens").getChildFile("tokens.json");
    {
        Program earlier(service.url(), folder);
        earlier.prefs.set(Tone3000Client::kLegacyTokensKey, tokensToJson(kFresh));
    }
    ASSERT_TRUE(settingsFile.loadFileAsString().contains("t3k_tokens"));

    Program program(service.url(), folder);
    EXPECT_EQ(program.client->tokens(), kFresh);
    EXPECT_TRUE(tokenFile.existsAsFile());
    EXPECT_FALSE(settingsFile.loadFileAsString().contains("t3k_tokens"));
    EXPECT_FALSE(settingsFile.loadFileAsString().contains("old-access"));
    EXPECT_EQ(program.client->tokens(), kFresh); // still signed in, now from the file

    Outcomes<Result<HttpResponse>> outcomes;
    program.client->fetch("/api/v1/user", "GET", {}, outcomes.add());
    ASSERT_TRUE(outcomes.waitFor(1));
    EXPECT_EQ(bearerOf(service.apiCalls().front()), "Bearer old-access");

    program.client->clearTokens();
    EXPECT_FALSE(program.client->tokens().has_value());
    EXPECT_FALSE(tokenFile.exists());

    // Without a settings file (the offline fixture) the record stays in memory.
    UiPrefs memory;
    HttpClient http;
    Tone3000Client offline(http, memory, {}, folder.getChildFile("offline.json"));
    offline.setTokens(kFresh);
    EXPECT_EQ(offline.tokens(), kFresh);
    EXPECT_FALSE(folder.getChildFile("offline.json").exists());
}

TEST(Tone3000Client, TheTokenGoesOnlyToTheService)
{
    struct Base
    {
        const char* stored;
        const char* used; // "" : the default
    };
    for (const auto& c :
         {Base{"", ""}, Base{"   ", ""}, Base{"http://t3k.example.com", ""}, Base{"ftp://t3k.example.com", ""},
          Base{"https://t3k.example.com/", "https://t3k.example.com"}, Base{"https://t3k.example.com/api", ""},
          Base{"https://a@t3k.example.com", ""}, Base{"https://t3k.example.com?x=1", ""},
          Base{"http://127.0.0.1:8080", "http://127.0.0.1:8080"}, Base{"http://localhost:1", "http://localhost:1"},
          Base{"javascript:alert(1)", ""}})
    {
        UiPrefs prefs;
        prefs.set(ServiceSettings::kBaseUrlKey, c.stored);
        prefs.set(ServiceSettings::kClientIdKey, "t3k_pub_custom");
        const auto settings = ServiceSettings::fromPrefs(prefs);
        EXPECT_EQ(settings.baseUrl, *c.used ? juce::String(c.used) : ServiceSettings::kDefaultBaseUrl) << c.stored;
        EXPECT_EQ(settings.clientId, "t3k_pub_custom");
        EXPECT_EQ(settings.supportEmail, ServiceSettings::kDefaultSupportEmail);
    }
    EXPECT_EQ(juce::String(ServiceSettings::kDefaultClientId).length(), 40);

    Service service, elsewhere;
    const auto folder = freshFolder();
    Program program(service.url(), folder);
    program.client->setTokens(kFresh);

    const auto other = juce::String(elsewhere.url()).fromFirstOccurrenceOf("://", false, false);
    Outcomes<Result<HttpResponse>> outcomes;
    const juce::String refusedPaths[] = {"@" + other + "/steal", "api/v1/user", "", "\\\\" + other + "/x",
                                         " /api/v1/user"};
    for (auto& path : refusedPaths)
        program.client->fetch(path, "GET", {}, outcomes.add());
    program.client->fetch("/api/v1/user", "GET", {}, outcomes.add()); // the partner that does go out
    ASSERT_TRUE(outcomes.waitFor(6));
    for (size_t i = 0; i < 5; ++i)
    {
        ASSERT_TRUE((*outcomes.list)[i].ok());
        EXPECT_EQ((*outcomes.list)[i].value->status, 0) << refusedPaths[i];
    }
    EXPECT_EQ(outcomes.list->back().value->status, 200);
    EXPECT_EQ(program.transport.sent.size(), 1u);
    EXPECT_EQ(service.apiCalls().size(), 1u);
    EXPECT_TRUE(elsewhere.apiCalls().empty());

    // A client handed a plain-http address of another machine sends neither the token nor a grant.
    HttpClient http;
    RecordingTransport transport(http);
    UiPrefs memory;
    ServiceSettings foreign;
    foreign.baseUrl = "http://t3k.example.com";
    Tone3000Client client(transport, memory, foreign);
    client.now = [] { return kNow; };
    client.setTokens(kStale);
    Outcomes<Result<HttpResponse>> refused;
    client.fetch("/api/v1/user", "GET", {}, refused.add());
    ASSERT_TRUE(refused.waitFor(1));
    EXPECT_EQ(refused.list->front().error, "token_refresh_failed");
    client.setTokens(kFresh);
    client.fetch("/api/v1/user", "GET", {}, refused.add());
    ASSERT_TRUE(refused.waitFor(2));
    EXPECT_EQ(refused.list->back().value->status, 0);
    EXPECT_TRUE(transport.sent.empty());
}

TEST(Tone3000Client, AnswersAfterTheClientIsGoneAreDropped)
{
    Service service;
    service.onApi(
        [](const Request&)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return answer(200, "{}");
        });
    Program program(service.url(), freshFolder());
    program.client->setTokens(kStale);
    int calls = 0;
    program.client->fetch("/api/v1/user", "GET", {}, [&](Result<HttpResponse>) { ++calls; });
    program.client->fetch("/api/v1/tones/1", "GET", {}, [&](Result<HttpResponse>) { ++calls; });
    program.client.reset();
    runMessagesFor(1000);
    EXPECT_EQ(calls, 0);
}

} // namespace
