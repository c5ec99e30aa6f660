#pragma once

#include "amp/library/ImportResult.h"
#include "amp/library/Library.h"
#include "amp/library/LibraryEntry.h"
#include "amp/tone3000/t3k/HttpExchange.h"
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
    static constexpr const char* kNotSetUp = "TONE3000 is not set up on this computer.";
    static constexpr const char* kOpenItYourself =
        "The browser did not open. Copy this address into your browser to sign in; this panel keeps waiting.";

    /** The variable naming the offline fixture folder (recorded answers and pictures). */
    static constexpr const char* kFixtureVariable = "TOLVANE_VANTREL_T3K_FIXTURE";

    /** Display pictures kept at most (the cache is emptied whole when a store would pass it). */
    static constexpr size_t kImageCacheLimit = 300;

    /** How long a failed display picture is answered as null before it is fetched again, in ms. */
    static constexpr juce::int64 kFailedPictureRetryMs = 60000;

    /** Pages of a model list fetched at most, and models per page. */
    static constexpr int kMaxModelPages = 20;
    static constexpr int kModelPageSize = 100;

    using JsonCallback = std::function<void(bool ok, juce::var document, juce::String error)>;
    using ModelsCallback = std::function<void(bool ok, std::vector<::t3k::ui::Model> models, juce::String error)>;
    using ModelAccumulator = std::shared_ptr<std::vector<::t3k::ui::Model>>;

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

    /** The sentence SIGN IN gives while the service settings are placeholders: what to set, in which file, and
        any stored value that was refused. */
    juce::String notSetUpSentence() const;

    /** The sign-in address to open by hand when the browser could not be opened; empty otherwise. The sign-in
        keeps listening for its redirect. */
    juce::String manualAddress;

    /** The settings file "session.settings" of this session (also when it could not be used). */
    juce::File settingsFile;

    /** The address the browser is sent to, for the current PKCE values and redirect. */
    juce::String authorizeAddress() const;

    //==============================================================================================================
    // Catalogue: every answer on the message thread (inside the call with the fixture).

    /** A page of a tone list or search, `path` as `ToneQuery::requestPath` builds it. */
    void listTones(const juce::String& path, JsonCallback callback);

    /** The details of one tone. */
    void getTone(int toneId, JsonCallback callback);

    /** Page `page` of the tone's models and, one after another, the pages after it (at most 20 pages of 100),
        gathered into `accumulator`; `callback` once with the whole list, or with the pages received and the
        error. A page that is not JSON or has no "data" array ends the list as a success. */
    void modelsPage(int toneId, bool architecture, int page, ModelAccumulator accumulator, ModelsCallback callback);

    //==============================================================================================================
    // Pictures

    /** The picture at `url` no larger than `size` pixels a side, fetched once per address and size however
        many callers wait for it, and kept (a failure for a minute). `callback` runs exactly once while the
        session exists, inside the call when the answer is at hand. Message thread. */
    void image(const juce::String& url, int size, std::function<void(juce::Image)> callback);

    /** A picture as the library stores it: fetched (https, or http to this machine), flat edge bands cut, at
        most 480 pixels a side, JPEG at quality 0.85; empty when there is no usable picture. Blocking; worker
        threads. */
    static juce::MemoryBlock pictureBytes(const juce::String& url);

    /** `picture` without the uniform bands of its top-left colour at its edges (at most two fifths from each
        side); the picture itself when nothing is cut, null when nothing would be left. Pure. */
    static juce::Image trimBands(const juce::Image& picture);

    /** Gives a picture to every TONE3000 entry of `library` that has none; `stored` after each one stored.
        Only when signed in, not on the fixture, and not while a backfill runs. `listed`, when given, holds the
        library's entries just read, looked through instead of reading the library again. Message thread. */
    void backfillPictures(const vantrel::Library& library,
                          std::function<void()> stored,
                          const std::vector<vantrel::LibraryEntry>* listed = nullptr);

    //==============================================================================================================
    // Downloads into the library

    /** Brings one model file of a tone into `library` (at once when it is there already) and records where it
        came from and the tone's picture; `done` once on the message thread, never after the session has
        gone. */
    void download(const ::t3k::ui::Tone& tone,
                  const ::t3k::ui::Model& model,
                  const vantrel::Library& library,
                  std::function<void(vantrel::ImportResult)> done);

    /** What one preview fetch brought: the model bytes (or the library entry that already holds the model),
        the tone's picture and the names the preview is written and recorded under. */
    struct PreviewFetch
    {
        bool ok = false;           ///< the bytes are here, or the model is in the library
        int status = 0;            ///< the download's status; 200 from the fixture; 0 from the library or nothing
        juce::MemoryBlock data;    ///< the model file
        juce::String error;        ///< the sentence for the player when not `ok`
        juce::MemoryBlock picture; ///< the tone's picture as stored, possibly empty
        juce::String fileName;     ///< the leaf name the file is written under
        std::string existing;      ///< the library entry that already holds the model, else empty
        vantrel::LibraryEntry::Source source;
    };

    /** Brings one model file of a tone for a preview, without importing it: from the library when it is there
        (only its name), from the fixture's "models" folder, or through the download rules. `done` once on the
        message thread (inside the call for the library and the fixture), never after the session has gone. */
    void fetchPreview(const ::t3k::ui::Tone& tone,
                      const ::t3k::ui::Model& model,
                      const vantrel::Library& library,
                      std::function<void(PreviewFetch)> done);

    /** Breaks off the transfer of model `modelId` (a download or a preview fetch, queued or running): it ends as
        stopped and the file thread is free for the next one. Message thread. */
    void cancelTransfer(std::int64_t modelId);

    /** The stop of each model's transfer under way, by model id (message thread). */
    std::map<std::int64_t, std::shared_ptr<::t3k::ui::ExchangeStop>> transfers;

    /** The library source record of a model of a tone. */
    static vantrel::LibraryEntry::Source sourceOf(const ::t3k::ui::Tone& tone, const ::t3k::ui::Model& model);

    //==============================================================================================================
    // The offline fixture

    /** Maps the picture addresses of the fixture's tones and creators to the fixture's own files. */
    void indexFixtureImages();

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
    std::map<juce::String, juce::int64> imageFailedAt; ///< when the null images of `imageCache` were stored
    std::map<juce::String, std::vector<std::function<void(juce::Image)>>> imageWaiters;
    std::unique_ptr<Workers> workers;
    bool backfilling = false;

    /** The clock of the failed-picture window, in ms (a monotonic one by default). */
    std::function<juce::int64()> now;

    /** Empties the pools without waiting: queued jobs removed, running ones asked to stop. Idle pools go at
        once; busy ones are destroyed by a `tolvane::Jobs` job, which waits for them. */
    static void retire(std::unique_ptr<Workers> workers);

private:
    void openFixture(const juce::File& folder);
    void storeImage(const juce::String& key, const juce::Image& picture);
    void finishImage(const juce::String& key, const juce::Image& picture);
    void fail(const juce::String& code);
    void changeState(State next, const juce::String& error);
    /** The browser did not open: the address is offered for copying and the listener keeps waiting. */
    void browserFailed();
    int signInAttempt = 0; ///< tells a late launcher report of an earlier attempt from the current one
    /** A fresh stop for the transfer of `modelId`, kept in `transfers` until `endTransfer`. */
    std::shared_ptr<::t3k::ui::ExchangeStop> startTransfer(std::int64_t modelId);
    void endTransfer(std::int64_t modelId, const std::shared_ptr<::t3k::ui::ExchangeStop>& stop);

    JUCE_DECLARE_WEAK_REFERENCEABLE(Session)
    JUCE_DECLARE_NON_COPYABLE(Session)
};

} // namespace vantrel::t3k
