#include "amp/tone3000/Session.h"
#include "framework/text/EnvironmentVariable.h"

#include "amp/tone3000/FixtureTransport.h"
#include "amp/tone3000/t3k/HttpClient.h"
#include "amp/tone3000/t3k/HttpExchange.h"
#include "amp/tone3000/t3k/TokenStore.h"
#include "framework/jobs/Jobs.h"
#include "framework/platform/ExternalOpen.h"

namespace vantrel::t3k
{
namespace
{
const char* const kUserPath = "/api/v1/user";

juce::String failureSentence(const juce::String& code)
{
    // The code may come from the redirect or the token endpoint: one short line, whatever was sent.
    return "TONE3000 sign-in failed (" + ::t3k::ui::displayText(code, 60) + ").";
}
} // namespace

juce::File Session::folderFor(const juce::File& libraryFolder)
{
    return libraryFolder.getParentDirectory().getChildFile(kFolderName);
}

Session::Session()
    : workers(std::make_unique<Workers>()), now([] { return (juce::int64)juce::Time::getMillisecondCounterHiRes(); })
{
}

Session::~Session()
{
    masterReference.clear();
    retire(std::move(workers));
    if (loopback != nullptr)
        loopback->stop();
}

void Session::retire(std::unique_ptr<Workers> retiring)
{
    if (retiring == nullptr)
        return;

    const bool fileIdle = retiring->filePool.removeAllJobs(true, 0);
    const bool imageIdle = retiring->imagePool.removeAllJobs(true, 0);
    if (fileIdle && imageIdle)
        return; // both idle: destroyed here, at once

    // Destroying a pool waits for its running job; that wait happens on a job thread of its own. The job holds
    // the only reference: a copy kept here would be the last one whenever the job ran first, and the pools would
    // then be destroyed on this thread, which waits for their job and then kills it.
    tolvane::Jobs::launch([owned = std::shared_ptr<Workers>(std::move(retiring))]() mutable { owned.reset(); });
}

void Session::open(const juce::File& folder)
{
    using namespace ::t3k::ui;
    if (client != nullptr)
        return;

    if (const auto named = tolvane::environmentVariable(kFixtureVariable); named && !named->empty())
    {
        openFixture(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(named->c_str())));
    }
    else
    {
        folder.createDirectory();
        settingsLock = std::make_unique<juce::InterProcessLock>(UiPrefs::lockPathFor(folder));
        settingsFile = folder.getChildFile(UiPrefs::kFileName);
        settings = UiPrefs::openSettingsFile(settingsFile);
        prefs = std::make_unique<UiPrefs>(settings.get(), settingsLock.get());

        transport = std::make_unique<HttpClient>();
        client = std::make_unique<Tone3000Client>(*transport, *prefs, ServiceSettings::fromPrefs(*prefs));
    }

    // The client belongs to the session and cannot outlive it.
    client->onSignedOut = [this]
    {
        user.reset();
        state = signedOut;
        lastError.clear();
        sendChangeMessage();
    };

    if (client->tokens())
    {
        state = signedIn;
        refreshUser();
    }
    else
    {
        state = signedOut;
    }

    // A settings file that could be neither read nor set aside leaves the session on memory alone (no stored
    // sign-in, none kept): the player is told, with the file.
    if (!fixture() && settings == nullptr)
        lastError = "The TONE3000 settings file " + settingsFile.getFullPathName() +
                    " cannot be read or moved aside. Sign-ins are not kept until it is removed.";
}

juce::String Session::notSetUpSentence() const
{
    juce::String sentence(kNotSetUp);
    if (client != nullptr && !client->serviceSettings().refused.isEmpty())
        sentence << " Refused: " << client->serviceSettings().refused.joinIntoString(", ") << ".";
    sentence << " Set " << ::t3k::ui::ServiceSettings::kBaseUrlKey << " and "
             << ::t3k::ui::ServiceSettings::kClientIdKey << " in " << settingsFile.getFullPathName() << ".";
    return sentence;
}

void Session::openFixture(const juce::File& folder)
{
    using namespace ::t3k::ui;
    fixtureFolder = folder;
    transport = std::make_unique<FixtureTransport>(folder);

    // Memory preferences, hence a memory token record: the player's own sign-in is never touched.
    prefs = std::make_unique<UiPrefs>();
    client = std::make_unique<Tone3000Client>(*transport, *prefs, ServiceSettings::fromPrefs(*prefs));
    client->setTokens({"fixture-access", "fixture-refresh", juce::Time::currentTimeMillis() + 3600000});
    indexFixtureImages();
}

void Session::changeState(State next, const juce::String& error)
{
    if (next != waiting)
        manualAddress.clear();
    state = next;
    lastError = error;
    sendChangeMessage();
}

void Session::fail(const juce::String& code)
{
    changeState(signedOut, failureSentence(code));
}

juce::String Session::authorizeAddress() const
{
    using ::t3k::ui::percentEncode;
    if (client == nullptr || !pkce)
        return {};

    juce::StringArray parts;
    parts.add("client_id=" + percentEncode(client->clientId()));
    parts.add("redirect_uri=" + percentEncode(redirectUri));
    parts.add("response_type=code");
    parts.add("code_challenge=" + percentEncode(pkce->challenge));
    parts.add("code_challenge_method=S256");
    parts.add("state=" + percentEncode(pkce->state));
    return client->baseUrl() + kAuthorizePath + "?" + parts.joinIntoString("&");
}

void Session::signIn()
{
    if (client == nullptr || fixture())
        return;

    // Placeholders lead nowhere: say what to set instead of opening an address that cannot answer.
    if (!client->serviceSettings().isSetUp())
    {
        changeState(signedOut, notSetUpSentence());
        return;
    }

    pkce = ::t3k::ui::oauth::Pkce::generate();
    if (loopback == nullptr)
        loopback = std::make_unique<::t3k::ui::LoopbackServer>();

    // Values from a failed random source could be guessed: no sign-in with them.
    if (!pkce->valid() || !loopback->start())
    {
        loopback->stop();
        pkce.reset();
        changeState(signedOut, kListenerFailed);
        return;
    }

    redirectUri = "http://localhost:" + juce::String(loopback->port()) + "/";
    juce::WeakReference<Session> self(this);
    loopback->onQuery = [self](const juce::String& query)
    {
        if (self != nullptr)
            self->callback(query);
    };

    const auto address = authorizeAddress();
    manualAddress.clear();
    state = waiting;
    sendChangeMessage();

    // A desktop opener that cannot start, or that gives up at once, leaves the address to the player.
    const int attempt = ++signInAttempt;
    const auto failed = [self, attempt]
    {
        juce::MessageManager::callAsync(
            [self, attempt]
            {
                if (self != nullptr && self->signInAttempt == attempt)
                    self->browserFailed();
            });
    };
    if (!tolvane::openExternalWatched(address, failed))
        browserFailed();
}

void Session::browserFailed()
{
    if (state != waiting || !pkce)
        return;
    manualAddress = authorizeAddress();
    lastError = kOpenItYourself;
    sendChangeMessage();
}

juce::StringPairArray Session::parseQuery(const juce::String& query)
{
    juce::StringPairArray table(true);
    auto text = query.startsWithChar('?') ? query.substring(1) : query;

    juce::StringArray pieces;
    pieces.addTokens(text, "&", "");
    for (auto& piece : pieces)
    {
        if (piece.isEmpty())
            continue;
        const int equals = piece.indexOfChar('=');
        const auto name = equals < 0 ? piece : piece.substring(0, equals);
        const auto value = equals < 0 ? juce::String() : piece.substring(equals + 1);
        // removeEscapeChars turns "+" into a space before it decodes the escapes.
        table.set(juce::URL::removeEscapeChars(name), juce::URL::removeEscapeChars(value));
    }
    return table;
}

void Session::callback(const juce::String& query)
{
    if (!pkce)
        return;

    // One redirect per sign-in: whatever comes later finds no PKCE values.
    const auto verifier = pkce->verifier;
    const auto expected = pkce->state;
    pkce.reset();
    if (loopback != nullptr)
        loopback->stop();

    const auto table = parseQuery(query);
    const auto code = table["code"];

    if (table["state"] != expected || expected.isEmpty())
    {
        fail("state_mismatch");
        return;
    }
    if (table["canceled"] == "true" && code.isEmpty())
    {
        changeState(signedOut, {});
        return;
    }
    if (const auto error = table["error"]; error.isNotEmpty())
    {
        fail(error);
        return;
    }
    if (code.isEmpty())
    {
        fail("missing_code");
        return;
    }

    juce::WeakReference<Session> self(this);
    client->exchangeCode(code, verifier, redirectUri,
                         [self](::t3k::ui::Result<::t3k::ui::Tokens> result)
                         {
                             if (self == nullptr)
                                 return;
                             if (!result.ok())
                             {
                                 self->fail(result.error);
                                 return;
                             }
                             // Tokens that cannot be kept are no sign-in: the player is told and stays out.
                             if (!self->client->setTokens(*result.value))
                             {
                                 self->client->clearTokens();
                                 self->changeState(
                                     signedOut,
                                     "The TONE3000 sign-in could not be saved in " +
                                         ::t3k::ui::TokenStore::defaultFile().getParentDirectory().getFullPathName() +
                                         ". You are still signed out.");
                                 return;
                             }
                             if (self->prefs != nullptr)
                                 self->prefs->set(kSplashSeenKey, "true");
                             self->changeState(signedIn, {});
                             self->refreshUser();
                         });
}

void Session::refreshUser()
{
    if (client == nullptr)
        return;

    juce::WeakReference<Session> self(this);
    client->getJson(kUserPath, "getUser",
                    [self](::t3k::ui::Result<juce::var> result)
                    {
                        if (self == nullptr)
                            return;
                        if (result.ok())
                        {
                            self->user = ::t3k::ui::User::parse(*result.value);
                            self->state = signedIn;
                            self->lastError.clear();
                        }
                        else if (!self->client->tokens())
                        {
                            // The client dropped the record; a passing network failure keeps the player in.
                            self->state = signedOut;
                            self->lastError.clear();
                        }
                        self->sendChangeMessage();
                    });
}

void Session::cancelSignIn()
{
    if (loopback != nullptr)
        loopback->stop();
    pkce.reset();
    if (state == waiting)
        changeState(signedOut, {});
}

void Session::signOut()
{
    if (client != nullptr)
        client->clearTokens();
    user.reset();
    changeState(signedOut, {});
}

} // namespace vantrel::t3k
