#pragma once

#include "amp/tone3000/t3k/HttpTransport.h"
#include "amp/tone3000/t3k/Result.h"
#include "amp/tone3000/t3k/ServiceSettings.h"
#include "amp/tone3000/t3k/TokenStore.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace t3k::ui
{

class UiPrefs;

/** The one object through which the amp talks to the TONE3000 service once a user has signed in: it keeps
    the token record, hands out fresh access tokens (one refresh in flight however many requests wait),
    posts the token grants, sends authorised requests with one retry after a 401, and parses JSON answers.

    Several running programs share one signed-in user through the token file, so the record is never
    trusted from memory: every decision reads it again, and a failed refresh first looks whether another
    program has refreshed meanwhile (the service rotates refresh tokens; a second refresh with the old
    one would sign the user out).

    The tokens go only to the configured service address, over https (http to this machine in tests), and
    are never logged. Owns no thread; every call and every callback is on the message thread. A callback
    may run before the call that asked for it returns. Answers that arrive after destruction are dropped. */
class Tone3000Client
{
public:
    using TokenCallback = std::function<void(Result<juce::String>)>;

    /** Called after every `setTokens` (optional). */
    std::function<void(const Tokens&)> onTokens;

    /** Called when the client finds itself without usable tokens: no record when a token is asked for, or
        the service refused the refresh token for good. */
    std::function<void()> onSignedOut;

    /** The clock, in ms since 1970-01-01 UTC; the system's by default. */
    std::function<juce::int64()> now;

    /** The grant endpoint, under the base address. */
    static constexpr const char* kTokenPath = "/api/v1/oauth/token";

    /** Where earlier builds kept the record, in clear, in the session settings. Taken over once. */
    static constexpr const char* kLegacyTokensKey = "t3k_tokens";

    /** A client over `transport` and `prefs` (both outliving it). The token record is kept in `tokenFile`,
        or in memory when `prefs` has no file (the offline fixture). No request is made. */
    Tone3000Client(HttpTransport& transport,
                   UiPrefs& prefs,
                   ServiceSettings settings,
                   juce::File tokenFile = TokenStore::defaultFile());

    /** Answers still on their way are dropped; waiting callbacks are destroyed uncalled. */
    ~Tone3000Client();

    const juce::String& baseUrl() const noexcept { return settings.baseUrl; }
    const juce::String& clientId() const noexcept { return settings.clientId; }

    /** The settings it was made with (the panel's "EMAIL TONE3000" uses `supportEmail`). */
    const ServiceSettings& serviceSettings() const noexcept { return settings; }

    /** The stored record, read afresh; takes over a legacy "t3k_tokens" entry the first time. */
    std::optional<Tokens> tokens() const;

    /** Stores the record, then tells `onTokens`; false when the token file could not be written. */
    bool setTokens(const Tokens& tokens);

    /** Erases the record (and any legacy entry). Calls neither `onTokens` nor `onSignedOut`. */
    void clearTokens();

    /** An access token at least 60 s from expiry, refreshing it when needed, or "not_authenticated" /
        "token_refresh_failed". */
    void getAccessToken(TokenCallback callback);

    /** Posts the refresh grant and settles the waiting callbacks with the outcome. */
    void refresh(const juce::String& refreshToken);

    /** Hands `result` to every waiting callback, in the order they came. */
    void settleRefresh(Result<juce::String> result);

    /** Posts one grant to the token endpoint; a token record, or the service's error code, or
        "token_refresh_failed". */
    void postTokenForm(const juce::StringPairArray& form, std::function<void(Result<Tokens>)> callback);

    /** The "authorization_code" grant with PKCE. Stores nothing: the caller does, with `setTokens`. */
    void exchangeCode(const juce::String& code,
                      const juce::String& codeVerifier,
                      const juce::String& redirectUri,
                      std::function<void(Result<Tokens>)> callback);

    /** One authorised request to the base address followed by `path`, no retry. Refused (status 0, nothing
        sent, answered later) when the base address may not carry the token or the path does not begin with
        "/" or would leave the service's origin. */
    void bearerRequest(const juce::String& path,
                       const juce::String& method,
                       const juce::String& body,
                       const juce::String& accessToken,
                       std::function<void(HttpResponse)> callback);

    /** An authorised request with a fresh token and one retry after a 401. */
    void fetch(const juce::String& path,
               const juce::String& method,
               const juce::String& body,
               std::function<void(Result<HttpResponse>)> callback);

    /** An authorised GET: a 2xx body parsed as JSON; a body that is not JSON, nests too deep or holds what
        cannot be read fails with `label` + " failed: unreadable answer", any other status with `label` +
        " failed: " + status. */
    void getJson(const juce::String& path, const juce::String& label, std::function<void(Result<juce::var>)> callback);

    /** Whether a refresh is in flight. */
    bool refreshing() const noexcept { return !waiters.empty(); }

    /** The JSON of a network answer, or an empty value when it nests too deep or is not JSON. */
    static juce::var parseJson(const juce::String& text);

private:
    bool isFresh(const Tokens& record) const;
    Result<Tokens> readTokenAnswer(const HttpResponse& response) const;
    void answerLater(std::function<void(HttpResponse)> callback);

    HttpTransport& transport;
    UiPrefs& prefs;
    ServiceSettings settings;
    mutable TokenStore store;
    std::vector<TokenCallback> waiters;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Tone3000Client)
    JUCE_DECLARE_NON_COPYABLE(Tone3000Client)
};

} // namespace t3k::ui
