// The session's sign-in end to end: a loopback OAuth service started by each test, the browser replaced by
// a launcher that records the address, the redirect sent to the session's own listener, the outcomes of
// every kind of redirect, and letting the session go while work is still under way.
#include "amp/tone3000/Session.h"
#include "amp/tone3000/t3k/HttpClient.h"
#include "amp/tone3000/t3k/OAuth.h"
#include "amp/tone3000/t3k/TokenStore.h"
#include "framework/jobs/Jobs.h"
#include "framework/platform/ExternalOpen.h"

#include "tests/framework/common/TestHelpers.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/FreshHome.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Every test of this suite (the whole binary) signs in and out under a home of its own.
TOLVANE_FRESH_HOME_FOR_EVERY_TEST();

namespace
{
using namespace vantrel::t3k;
using t3k::ui::TokenStore;
using t3k::ui::UiPrefs;
using tolvane::test::headerValues;
using tolvane::test::runMessagesFor;
using tolvane::test::runMessagesUntil;
using Request = tolvane::test::LoopbackServer::Request;
using Response = tolvane::test::LoopbackServer::Response;

Response answer(int status, std::string body)
{
    Response response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

std::map<juce::String, juce::String> formOf(const std::string& body)
{
    std::map<juce::String, juce::String> form;
    juce::StringArray pairs;
    pairs.addTokens(juce::String(body), "&", "");
    for (auto& pair : pairs)
        form[pair.upToFirstOccurrenceOf("=", false, false)] =
            juce::URL::removeEscapeChars(pair.fromFirstOccurrenceOf("=", false, false));
    return form;
}

/** The browser: remembers the address it was asked to open; fails when told to. */
/** The client key the tests' service settings name (a sign-in needs a base address and a key of its own). */
constexpr const char* kClientKey = "t3k_pub_testclient0000000000000000000000";

struct Browser
{
    Browser()
    {
        tolvane::setExternalLauncher(
            [this](const juce::StringArray& argv)
            {
                std::lock_guard<std::mutex> guard(mutex);
                opened.add(argv[argv.size() - 1]);
                return works;
            });
    }
    ~Browser() { tolvane::setExternalLauncher({}); }

    juce::String last() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return opened.isEmpty() ? juce::String() : opened[opened.size() - 1];
    }

    /** A query parameter of the last address opened. */
    juce::String parameter(const juce::String& name) const
    {
        return Session::parseQuery(last().fromFirstOccurrenceOf("?", false, false))[name];
    }

    mutable std::mutex mutex;
    juce::StringArray opened;
    bool works = true;
};

/** A stand-in TONE3000 service with a token endpoint that checks the PKCE grant against the challenge the
    browser was sent, and a user endpoint. */
class OAuthService
{
public:
    explicit OAuthService(const Browser& b) : browser(b) {}

    std::string url() const { return server.url(""); }
    int tokenPosts() const
    {
        int n = 0;
        for (auto& r : server.requests())
            n += r.path == "/api/v1/oauth/token";
        return n;
    }
    std::vector<Request> requests() const { return server.requests(); }
    bool stallStarted() const { return server.stallStarted(); }

    std::atomic<bool> stall{false};

private:
    Response handle(const Request& request)
    {
        if (request.path == "/api/v1/oauth/token")
        {
            if (stall.load())
            {
                Response stalled;
                stalled.stall = true;
                return stalled;
            }
            auto form = formOf(request.body);
            const auto challenge = browser.parameter("code_challenge");
            const bool pkceHolds = t3k::ui::oauth::challengeFor(form["code_verifier"]) == challenge;
            if (form["code"] == "refused" || !pkceHolds || form["grant_type"] != "authorization_code" ||
                form["redirect_uri"] != browser.parameter("redirect_uri") ||
                form["client_id"] != kClientKey)
                return answer(400, R"({"error":"invalid_grant"})");
            if (form["code"] == "unreachable")
                return answer(502, "<html>bad gateway</html>");
            if (form["code"] == "rambling")
            {
                std::string error;
                for (int i = 0; i < 500; ++i)
                    error += "wrong\\r\\n";
                return answer(400, R"({"error":")" + error + R"("})");
            }
            return answer(200, R"({"access_token":"acc","refresh_token":"ref","expires_in":3600})");
        }
        if (request.path == "/api/v1/user")
        {
            const auto auth = headerValues(request, "Authorization");
            if (auth.empty() || auth.front() != "Bearer acc")
                return answer(401, "");
            return answer(200, R"({"id":7,"username":"ann","display_name":" Ann "})");
        }
        return answer(404, "");
    }

    const Browser& browser;
    tolvane::test::LoopbackServer server{[this](const Request& r) { return handle(r); }};
};

/** A session folder pointed at `service`, the token file emptied, and a handle on the session. */
struct Harness
{
    explicit Harness(const std::string& base)
        : folder(juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str()))
                     .getChildFile(Session::kFolderName))
    {
        TokenStore(TokenStore::defaultFile()).erase();
        folder.createDirectory();
        {
            auto file = UiPrefs::openSettingsFile(folder.getChildFile(UiPrefs::kFileName));
            juce::InterProcessLock lock(UiPrefs::lockPathFor(folder));
            UiPrefs prefs(file.get(), &lock);
            prefs.set(t3k::ui::ServiceSettings::kBaseUrlKey, base);
            prefs.set(t3k::ui::ServiceSettings::kClientIdKey, kClientKey);
        }
        handle.emplace();
        session().open(folder);
    }

    Session& session() { return handle->get(); }

    std::optional<t3k::ui::Tokens> stored() const { return TokenStore(TokenStore::defaultFile()).read(); }

    juce::File folder;
    std::optional<juce::SharedResourcePointer<Session>> handle;
};

struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

/** Flips the case of the first letter (a state differing only in case). */
juce::String caseFlipped(const juce::String& text)
{
    auto out = text;
    for (int i = 0; i < out.length(); ++i)
        if (juce::CharacterFunctions::isLetter(out[i]))
        {
            const auto c = out[i];
            const auto flipped = juce::CharacterFunctions::isUpperCase(c) ? juce::CharacterFunctions::toLowerCase(c)
                                                                          : juce::CharacterFunctions::toUpperCase(c);
            return out.substring(0, i) + juce::String::charToString(flipped) + out.substring(i + 1);
        }
    return out + "x";
}

TEST(Session, SignsInThroughTheBrowserAndTheListener)
{
    Browser browser;
    OAuthService service(browser);
    Harness harness(service.url());
    auto& session = harness.session();
    ASSERT_EQ(session.state, Session::signedOut);
    EXPECT_FALSE(session.fixture());
    EXPECT_EQ(session.client->baseUrl(), juce::String(service.url())); // read from "session.settings"
    EXPECT_EQ(session.client->serviceSettings().supportEmail, t3k::ui::ServiceSettings::kDefaultSupportEmail);

    ChangeCounter changes;
    session.addChangeListener(&changes);
    session.signIn();
    EXPECT_EQ(session.state, Session::waiting);
    ASSERT_TRUE(session.loopback != nullptr);
    const int port = session.loopback->port();
    ASSERT_GT(port, 0);

    // The authorize address, its parameters in order and encoded.
    const auto address = browser.last();
    const auto redirect = "http://localhost:" + juce::String(port) + "/";
    EXPECT_EQ(session.redirectUri, redirect);
    EXPECT_TRUE(address.startsWith(juce::String(service.url()) +
                                   "/api/v1/oauth/authorize?client_id=" + kClientKey +
                                   "&redirect_uri=http%3A%2F%2Flocalhost%3A" + juce::String(port) +
                                   "%2F&response_type=code&code_challenge="))
        << address;
    EXPECT_TRUE(address.contains("&code_challenge_method=S256&state="));
    EXPECT_EQ(browser.parameter("code_challenge").length(), 43);
    EXPECT_EQ(browser.parameter("state").length(), 22);

    // The browser comes back: a real request on the redirect address.
    t3k::ui::HttpClient http;
    std::optional<t3k::ui::HttpResponse> page;
    t3k::ui::HttpRequest back;
    back.url = redirect + "?code=good&state=" + browser.parameter("state");
    http.send(back, [&](t3k::ui::HttpResponse r) { page = r; });

    ASSERT_TRUE(runMessagesUntil([&] { return session.user.has_value() && page.has_value(); }, 20000));
    EXPECT_EQ(page->status, 200);
    EXPECT_TRUE(page->body.contains("You can return to the TONE3000 plugin."));
    EXPECT_EQ(session.state, Session::signedIn);
    EXPECT_EQ(session.lastError, "");
    EXPECT_EQ(session.user->username, "ann");
    EXPECT_EQ(session.user->displayName, "Ann");
    EXPECT_FALSE(session.pkce.has_value());
    EXPECT_EQ(session.loopback->port(), 0);
    runMessagesFor(50);
    EXPECT_GE(changes.count, 2);
    session.removeChangeListener(&changes);

    EXPECT_EQ(service.tokenPosts(), 1);
    const auto stored = harness.stored();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->accessToken, "acc");
    EXPECT_EQ(stored->refreshToken, "ref");
    EXPECT_EQ(session.prefs->get(Session::kSplashSeenKey), "true");
    const auto settingsText = harness.folder.getChildFile(UiPrefs::kFileName).loadFileAsString();
    EXPECT_TRUE(settingsText.contains(Session::kSplashSeenKey));
    EXPECT_FALSE(settingsText.contains("acc"));

    // Another panel shares the session; when the last goes, a new session opens signed in.
    {
        juce::SharedResourcePointer<Session> second;
        EXPECT_EQ(&second.get(), &session);
    }
    harness.handle.reset();
    harness.handle.emplace();
    auto& reopened = harness.session();
    reopened.open(harness.folder);
    EXPECT_EQ(reopened.state, Session::signedIn);
    EXPECT_TRUE(runMessagesUntil([&] { return reopened.user.has_value(); }, 10000));

    reopened.signOut();
    EXPECT_EQ(reopened.state, Session::signedOut);
    EXPECT_FALSE(reopened.user.has_value());
    EXPECT_FALSE(harness.stored().has_value());
}

TEST(Session, EveryRedirectEndsInAStateOrASentence)
{
    Browser browser;
    OAuthService service(browser);
    Harness harness(service.url());
    auto& session = harness.session();

    struct Case
    {
        const char* name;
        std::function<juce::String(const juce::String& state)> query;
        Session::State outcome;
        juce::String error;
    };
    const Case cases[] = {
        {"another state", [](auto) { return "code=good&state=forged"; }, Session::signedOut,
         "TONE3000 sign-in failed (state_mismatch)."},
        {"state in other case", [](auto s) { return "code=good&state=" + caseFlipped(s); }, Session::signedOut,
         "TONE3000 sign-in failed (state_mismatch)."},
        {"no state", [](auto) { return "code=good"; }, Session::signedOut, "TONE3000 sign-in failed (state_mismatch)."},
        {"service error", [](auto s) { return "error=access+denied%21&state=" + s; }, Session::signedOut,
         "TONE3000 sign-in failed (access denied!)."},
        {"cancelled", [](auto s) { return "?canceled=true&state=" + s; }, Session::signedOut, ""},
        {"cancelled yet with a code", [](auto s) { return "canceled=true&code=good&state=" + s; }, Session::signedIn,
         ""},
        {"names in any case", [](auto s) { return "CODE=good&State=" + s; }, Session::signedIn, ""},
        {"neither code nor cancel", [](auto s) { return "state=" + s + "&canceled=false"; }, Session::signedOut,
         "TONE3000 sign-in failed (missing_code)."},
        {"code refused", [](auto s) { return "code=refused&state=" + s; }, Session::signedOut,
         "TONE3000 sign-in failed (invalid_grant)."},
        {"exchange failed", [](auto s) { return "code=unreachable&state=" + s; }, Session::signedOut,
         "TONE3000 sign-in failed (token_exchange_failed)."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        session.signOut();
        session.signIn();
        ASSERT_EQ(session.state, Session::waiting);
        const auto posts = service.tokenPosts();
        const auto state = browser.parameter("state");
        session.callback(c.query(state));
        ASSERT_TRUE(runMessagesUntil([&] { return session.state != Session::waiting; }, 20000));
        EXPECT_EQ(session.state, c.outcome);
        EXPECT_EQ(session.lastError, c.error);
        EXPECT_EQ(harness.stored().has_value(), c.outcome == Session::signedIn);
        EXPECT_EQ(session.loopback->port(), 0);

        // A second redirect finds the sign-in over and changes nothing.
        const auto after = service.tokenPosts();
        session.callback("code=good&state=" + state);
        runMessagesFor(200);
        EXPECT_EQ(session.state, c.outcome);
        EXPECT_EQ(session.lastError, c.error);
        EXPECT_EQ(service.tokenPosts(), after);
        EXPECT_LE(after - posts, 1);
    }

    // A failed sign-in keeps the user it had.
    session.signIn();
    session.callback("code=good&state=" + browser.parameter("state"));
    ASSERT_TRUE(runMessagesUntil([&] { return session.user.has_value(); }, 10000));
    session.signIn();
    session.callback("code=good&state=forged");
    EXPECT_EQ(session.state, Session::signedOut);
    EXPECT_TRUE(session.user.has_value());

    // No browser: the address is offered to open by hand and the listener keeps waiting for it.
    browser.works = false;
    session.signOut();
    session.signIn();
    EXPECT_EQ(session.state, Session::waiting);
    EXPECT_EQ(session.lastError, Session::kOpenItYourself);
    EXPECT_EQ(session.manualAddress, session.authorizeAddress());
    EXPECT_GT(session.loopback->port(), 0);
    session.callback("code=good&state=" + browser.parameter("state"));
    ASSERT_TRUE(runMessagesUntil([&] { return session.state == Session::signedIn; }, 20000));
    EXPECT_TRUE(session.manualAddress.isEmpty());
    EXPECT_EQ(session.lastError, "");
}

TEST(Session, ADesktopOpenerThatFailsLeavesTheAddressToThePlayer)
{
    // The real launcher, with an "xdg-open" that finds no browser and says so by its exit status.
    const auto bin = tolvane::test::temporaryFolder();
    const auto opener = juce::File(juce::String::fromUTF8((bin / "xdg-open").c_str()));
    ASSERT_TRUE(opener.replaceWithText("#!/bin/sh\nexit 3\n"));
    ASSERT_TRUE(opener.setExecutePermission(true));
    tolvane::test::ScopedEnvironment path("PATH", bin.c_str());

    Browser recorder;
    tolvane::setExternalLauncher({}); // the real launcher, not the recording one
    OAuthService service(recorder);
    Harness harness(service.url());
    auto& session = harness.session();
    session.signIn();
    EXPECT_EQ(session.state, Session::waiting);
    ASSERT_TRUE(runMessagesUntil([&] { return session.manualAddress.isNotEmpty(); }, 10000));
    EXPECT_EQ(session.lastError, Session::kOpenItYourself);
    EXPECT_TRUE(session.manualAddress.startsWith(juce::String(service.url()) + Session::kAuthorizePath + "?"));
    EXPECT_EQ(session.state, Session::waiting);
    EXPECT_GT(session.loopback->port(), 0);

    // No opener at all: the same, at once.
    tolvane::test::ScopedEnvironment nowhere("PATH", (bin / "empty").c_str());
    session.cancelSignIn();
    session.signIn();
    EXPECT_EQ(session.state, Session::waiting);
    EXPECT_EQ(session.lastError, Session::kOpenItYourself);
    EXPECT_TRUE(session.manualAddress.isNotEmpty());
    session.cancelSignIn();
    EXPECT_TRUE(session.manualAddress.isEmpty());
}

TEST(Session, CancellingWhileWaitingSignsOutQuietly)
{
    Browser browser;
    OAuthService service(browser);
    Harness harness(service.url());
    auto& session = harness.session();

    session.signIn();
    const auto state = browser.parameter("state");
    session.cancelSignIn();
    EXPECT_EQ(session.state, Session::signedOut);
    EXPECT_EQ(session.lastError, "");
    EXPECT_FALSE(session.pkce.has_value());
    EXPECT_EQ(session.loopback->port(), 0);

    session.callback("code=good&state=" + state);
    runMessagesFor(300);
    EXPECT_EQ(session.state, Session::signedOut);
    EXPECT_EQ(service.tokenPosts(), 0);
}

/** A pool job that, once asked to stop, goes on until the test lets it end (a download finishing its chunk).
    Whoever waits for it cannot return before `letEnd` is set; a bound of 10 s keeps a faulty wait from hanging
    the suite. */
class SlowToStop final : public juce::ThreadPoolJob
{
public:
    SlowToStop(std::atomic<bool>& s, std::atomic<bool>& e, std::atomic<bool>& l)
        : juce::ThreadPoolJob("slow"), started(s), ended(e), letEnd(l)
    {
    }

    JobStatus runJob() override
    {
        started = true;
        while (!shouldExit())
            juce::Thread::sleep(5);
        for (int waited = 0; !letEnd.load() && waited < 10000; waited += 5)
            juce::Thread::sleep(5);
        ended = true;
        return jobHasFinished;
    }

private:
    std::atomic<bool>& started;
    std::atomic<bool>& ended;
    std::atomic<bool>& letEnd;
};

TEST(Session, TheLastHandleGoesAtOnceWhateverIsUnderWay)
{
    Browser browser;
    OAuthService service(browser);
    service.stall = true;
    Harness harness(service.url());
    auto& session = harness.session();

    session.signIn();
    session.callback("code=good&state=" + browser.parameter("state"));
    EXPECT_EQ(session.state, Session::waiting);
    ASSERT_TRUE(runMessagesUntil([&] { return service.stallStarted(); }, 10000));

    std::atomic<bool> started{false}, ended{false}, letEnd{false};
    session.workers->filePool.addJob(new SlowToStop(started, ended, letEnd), true);
    ASSERT_TRUE(runMessagesUntil([&] { return started.load(); }, 5000));

    harness.handle.reset();
    EXPECT_FALSE(ended.load()); // the job was still running: it was not waited for
    EXPECT_GE(tolvane::Jobs::jobCount(), 1u); // the busy pools went to a job

    letEnd = true;
    EXPECT_TRUE(runMessagesUntil([&] { return ended.load(); }, 5000));
    runMessagesFor(500);
    EXPECT_FALSE(harness.stored().has_value());
}

TEST(Session, IdlePoolsRetireAtOnceAndBusyOnesOnAJob)
{
    Session::retire(std::make_unique<Session::Workers>());
    Session::retire(nullptr);

    auto workers = std::make_unique<Session::Workers>();
    std::atomic<bool> started{false}, ended{false}, letEnd{false};
    workers->imagePool.addJob(new SlowToStop(started, ended, letEnd), true);
    ASSERT_TRUE(runMessagesUntil([&] { return started.load(); }, 5000));
    Session::retire(std::move(workers));
    EXPECT_FALSE(ended.load()); // retiring did not wait for the running job
    letEnd = true;
    EXPECT_TRUE(runMessagesUntil([&] { return ended.load(); }, 5000));
}

TEST(Session, ErrorsFromOutsideBecomeOneShortLine)
{
    Browser browser;
    OAuthService service(browser);
    Harness harness(service.url());
    auto& session = harness.session();

    // 3,000 characters with line breaks, from the redirect and from the token endpoint.
    juce::String rambling;
    for (int i = 0; i < 500; ++i)
        rambling << "wrong%0D%0A";
    for (const auto& query : {juce::String("error=") + rambling + "&state=", juce::String("code=rambling&state=")})
    {
        session.signIn();
        session.callback(query + browser.parameter("state"));
        ASSERT_TRUE(runMessagesUntil([&] { return session.state != Session::waiting; }, 20000));
        EXPECT_EQ(session.state, Session::signedOut);
        EXPECT_TRUE(session.lastError.startsWith("TONE3000 sign-in failed (wrong wrong ")) << session.lastError;
        EXPECT_TRUE(session.lastError.endsWith("...)."));
        EXPECT_LE(session.lastError.length(), 100);
        EXPECT_FALSE(session.lastError.containsAnyOf("\r\n\t"));
    }
    EXPECT_EQ(t3k::ui::displayText("a\r\n\tb\x7f c  "), "a b c");
    EXPECT_EQ(t3k::ui::displayText("abcdef", 3), "abc...");
}

TEST(Session, SignInWithoutItsSettingsSaysWhatToSetAndOpensNothing)
{
    Browser browser;
    const auto folder = juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str())).getChildFile("T3K");
    struct Case
    {
        const char* base;
        const char* key;
        const char* refused;
    };
    for (const auto& c : {Case{"", "", ""}, Case{"https://t3k.example", "", ""},
                          Case{"http://192.168.1.20:8080", kClientKey, "tolvane.t3k.baseUrl \"http://192.168.1.20:8080\""},
                          Case{"https://t3k.example/api", kClientKey, "tolvane.t3k.baseUrl \"https://t3k.example/api\""}})
    {
        SCOPED_TRACE(c.base);
        folder.deleteRecursively();
        folder.createDirectory();
        {
            auto file = UiPrefs::openSettingsFile(folder.getChildFile(UiPrefs::kFileName));
            juce::InterProcessLock lock(UiPrefs::lockPathFor(folder));
            UiPrefs prefs(file.get(), &lock);
            prefs.set(t3k::ui::ServiceSettings::kBaseUrlKey, c.base);
            prefs.set(t3k::ui::ServiceSettings::kClientIdKey, c.key);
        }
        Session session;
        session.open(folder);
        session.signIn();
        EXPECT_EQ(session.state, Session::signedOut);
        EXPECT_TRUE(session.lastError.startsWith(Session::kNotSetUp)) << session.lastError;
        EXPECT_TRUE(session.lastError.contains("tolvane.t3k.baseUrl and tolvane.t3k.clientId in " +
                                               folder.getChildFile("session.settings").getFullPathName()));
        EXPECT_EQ(session.lastError.contains("Refused"), *c.refused != 0);
        EXPECT_TRUE(session.lastError.contains(c.refused));
        EXPECT_TRUE(browser.opened.isEmpty());
        EXPECT_TRUE(session.loopback == nullptr || session.loopback->port() == 0);
    }
}

TEST(Session, TokensThatCannotBeSavedLeaveThePlayerSignedOutAndSaySo)
{
    Browser browser;
    OAuthService service(browser);
    Harness harness(service.url());
    auto& session = harness.session();

    // The token folder is a link to elsewhere: the store will not write through it.
    const auto tokenFolder = TokenStore::defaultFile().getParentDirectory();
    tokenFolder.deleteRecursively();
    const auto elsewhere = juce::File(juce::String::fromUTF8(tolvane::test::temporaryFolder().c_str()));
    ASSERT_TRUE(tokenFolder.getParentDirectory().createDirectory());
    ASSERT_TRUE(elsewhere.createSymbolicLink(tokenFolder, true));

    session.signIn();
    session.callback("code=good&state=" + browser.parameter("state"));
    ASSERT_TRUE(runMessagesUntil([&] { return session.state != Session::waiting; }, 20000));
    EXPECT_EQ(session.state, Session::signedOut);
    EXPECT_EQ(session.lastError, "The TONE3000 sign-in could not be saved in " + tokenFolder.getFullPathName() +
                                     ". You are still signed out.");
    EXPECT_FALSE(harness.stored().has_value());
    EXPECT_EQ(service.tokenPosts(), 1);
    EXPECT_FALSE(elsewhere.getChildFile("tokens.json").exists());
}

} // namespace
