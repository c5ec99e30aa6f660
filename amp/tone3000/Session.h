#pragma once

#include "amp/tone3000/t3k/HttpTransport.h"
#include "amp/tone3000/t3k/LoopbackServer.h"
#include "amp/tone3000/t3k/OAuth.h"
#include "amp/tone3000/t3k/Records.h"
#include "amp/tone3000/t3k/Tone3000Client.h"
#include "amp/tone3000/t3k/UiPrefs.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::t3k
{

/** The amp's one connection to the TONE3000 service, shared by every panel of the process through
    `juce::SharedResourcePointer<Session>`: the first panel creates it, the last one destroys it. It owns
    the transport, the API client, the shared session settings with their lock, the sign-in listener and
    two worker pools, runs the browser sign-in (authorization code with PKCE, redirect to a listener on
    this machine) and knows whether and as whom the player is signed in.

    It reports only through change messages and callbacks on the message thread; every member is read and
    written on the message thread. Callbacks it hands out hold a weak reference and do nothing once it is
    gone. */
class Session : public juce::ChangeBroadcaster
{
public:
    enum State
    {
        signedOut = 0,
        waiting = 1, ///< the browser is open and the redirect awaited, or the code being exchanged
        signedIn = 2 ///< tokens are stored
    };

    /** The pools of the picture, download and preview work: `imagePool` fetches displayed pictures two at a
        time, `filePool` runs downloads, preview fetches and stored pictures strictly one after another.
        Destroyed file pool first. */
    struct Workers
    {
        juce::ThreadPool imagePool{2};
        juce::ThreadPool filePool{1};
    };

    static constexpr const char* kFolderName = "T3K";
    static constexpr const char* kSplashSeenKey = "tolvane.t3k.splashSeen";
    static constexpr const char* kAuthorizePath = "/api/v1/oauth/authorize";
    static constexpr const char* kListenerFailed = "Could not start the sign-in listener. Try again.";
    static constexpr const char* kBrowserFailed = "The browser could not be opened for the TONE3000 sign-in.";

    /** The session folder: "T3K" beside the model library folder. */
    static juce::File folderFor(const juce::File& libraryFolder);

    /** Signed out, pools started, nothing opened. */
    Session();

    /** Drops every pending callback, hands busy pools to a background job (the message thread never waits
        for a job of theirs), stops the listener, then lets the members go in reverse order. */
    ~Session() override;

    /** Makes the session usable on `folder` (the session folder): the settings file "session.settings"
        under the lock "TolvaneVantrelT3K", the preferences, the transport and the client with the service
        settings read from the preferences; signed in when a token record is stored. Only the first call
        does anything. */
    void open(const juce::File& folder);

    /** Whether the session runs on the offline fixture. */
    bool fixture() const { return fixtureFolder != juce::File(); }

    /** Starts a sign-in: fresh PKCE values, the listener on a new port, the browser at the authorize
        address. A pending sign-in is abandoned. Nothing in fixture mode or before `open`. */
    void signIn();

    /** The redirect's query text, from the listener. Ignored unless a sign-in is waiting for it. */
    void callback(const juce::String& query);

    /** Asks the service who is signed in. */
    void refreshUser();

    /** Abandons a sign-in in progress (an exchange already under way still lands). */
    void cancelSignIn();

    /** Forgets the sign-in: tokens erased, user dropped. */
    void signOut();

    /** The address the browser is sent to, for the current PKCE values and redirect. */
    juce::String authorizeAddress() const;

    /** The redirect's query as a table (names without regard to case, "+" as a space, escapes decoded, a
        later name replacing an earlier one). */
    static juce::StringPairArray parseQuery(const juce::String& query);

    // The data, in the order it is built and the reverse of the order it goes. The panel reads `state`,
    // `lastError`, `user`, `client` and `fixtureFolder`; the catalogue fills the picture and fixture parts.
    std::unique_ptr<juce::InterProcessLock> settingsLock;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<::t3k::ui::UiPrefs> prefs;
    std::unique_ptr<::t3k::ui::HttpTransport> transport;
    std::unique_ptr<::t3k::ui::Tone3000Client> client;
    std::unique_ptr<::t3k::ui::LoopbackServer> loopback;
    std::optional<::t3k::ui::oauth::Pkce> pkce;
    juce::String redirectUri;
    juce::String lastError;
    State state = signedOut;
    std::optional<::t3k::ui::User> user;
    juce::File fixtureFolder;
    std::map<juce::String, juce::String> fixtureImages;
    std::map<juce::String, juce::Image> imageCache;
    std::map<juce::String, std::vector<std::function<void(juce::Image)>>> imageWaiters;
    std::unique_ptr<Workers> workers;
    bool backfilling = false;

    /** Empties the pools without waiting: queued jobs removed, running ones asked to stop. Idle pools go at
        once; busy ones are destroyed by a `tolvane::Jobs` job, which waits for them. */
    static void retire(std::unique_ptr<Workers> workers);

private:
    void fail(const juce::String& code);
    void changeState(State next, const juce::String& error);

    JUCE_DECLARE_WEAK_REFERENCEABLE(Session)
    JUCE_DECLARE_NON_COPYABLE(Session)
};

} // namespace vantrel::t3k
