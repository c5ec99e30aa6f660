#include "amp/tone3000/t3k/Tone3000Client.h"

#include "amp/tone3000/t3k/HttpExchange.h"
#include "amp/tone3000/t3k/Records.h"
#include "amp/tone3000/t3k/UiPrefs.h"
#include "framework/platform/SafeJson.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace t3k::ui
{
namespace
{
constexpr juce::int64 kFreshMarginMs = 60000;
constexpr int kTimeoutMs = 15000;

// A lifetime longer than this (about 31 years) is the service's mistake; it is held here so that
// now() + seconds * 1000 cannot overflow.
constexpr double kMaxExpiresInSeconds = 1.0e9;

const char* const kNotAuthenticated = "not_authenticated";
const char* const kRefreshFailed = "token_refresh_failed";
const char* const kExchangeFailed = "token_exchange_failed";

/** The codes with which the service refuses a refresh token for good. */
bool isTerminalCode(const juce::String& code)
{
    return code == "invalid_grant" || code == "invalid_client" || code == "refresh_token_already_used" ||
           code == "refresh_token_not_found";
}

juce::String formBody(const juce::StringPairArray& form)
{
    juce::StringArray pairs;
    for (int i = 0; i < form.size(); ++i)
        pairs.add(percentEncode(form.getAllKeys()[i]) + "=" + percentEncode(form.getAllValues()[i]));
    return pairs.joinIntoString("&");
}

/** Whether base + path stays on the service's origin (a path like "@host/" or "\\host" would not). */
bool staysOnService(const juce::String& base, const juce::String& path)
{
    if (!ServiceSettings::isServiceAddress(base) || !path.startsWithChar('/'))
        return false;
    const auto target = originOf(base + path);
    return target && target == originOf(base) && isRequestableAddress(base + path);
}
} // namespace

Tone3000Client::Tone3000Client(HttpTransport& t, UiPrefs& p, ServiceSettings s, juce::File tokenFile)
    : now([] { return juce::Time::currentTimeMillis(); }), transport(t), prefs(p), settings(std::move(s)),
      store(p.hasFile() ? TokenStore(std::move(tokenFile)) : TokenStore())
{
    // Plain http to this machine only for a service that is itself here (the tests'); never for the real one.
    setPlainLoopbackAllowed(ServiceSettings::isLoopbackService(settings.baseUrl));
}

Tone3000Client::~Tone3000Client()
{
    masterReference.clear();
}

juce::var Tone3000Client::parseJson(const juce::String& text)
{
    juce::var parsed;
    tolvane::parseOutsideJson(text, parsed);
    return parsed;
}

std::optional<Tokens> Tone3000Client::tokens() const
{
    if (auto record = store.read())
        return record;

    // An earlier build's record, kept in clear in the settings: moved into the token file once.
    const auto legacy = prefs.get(kLegacyTokensKey);
    if (legacy.isEmpty())
        return std::nullopt;

    const auto record = parseTokens(legacy);
    if (record && !store.write(*record))
        return record; // the entry stays until the token file can take it
    prefs.remove(kLegacyTokensKey);
    return record;
}

bool Tone3000Client::setTokens(const Tokens& record)
{
    const bool kept = store.write(record);
    if (auto told = onTokens)
        told(record);
    return kept;
}

void Tone3000Client::clearTokens()
{
    store.erase();
    if (prefs.get(kLegacyTokensKey).isNotEmpty())
        prefs.remove(kLegacyTokensKey);
}

bool Tone3000Client::isFresh(const Tokens& record) const
{
    return now() <= record.expiresAt - kFreshMarginMs;
}

void Tone3000Client::getAccessToken(TokenCallback callback)
{
    auto record = tokens();
    if (record && !isFresh(*record))
    {
        // Another program may have refreshed: take in its changes and look again.
        juce::WeakReference<Tone3000Client> self(this);
        prefs.sync();
        if (self == nullptr)
            return;
        record = tokens();
    }

    if (!record)
    {
        if (auto signedOut = onSignedOut)
            signedOut();
        callback(Result<juce::String>::failure(kNotAuthenticated));
        return;
    }

    if (isFresh(*record))
    {
        callback(Result<juce::String>::success(record->accessToken));
        return;
    }

    const bool first = waiters.empty();
    waiters.push_back(std::move(callback));
    if (first)
        refresh(record->refreshToken);
}

void Tone3000Client::refresh(const juce::String& refreshToken)
{
    juce::StringPairArray form(false);
    form.set("grant_type", "refresh_token");
    form.set("refresh_token", refreshToken);
    form.set("client_id", settings.clientId);

    juce::WeakReference<Tone3000Client> self(this);
    postTokenForm(form,
                  [self, sent = refreshToken](Result<Tokens> result)
                  {
                      if (self == nullptr)
                          return;

                      if (result.ok())
                      {
                          auto record = *result.value;
                          // A service that does not rotate refresh tokens leaves the old one valid.
                          if (record.refreshToken.isEmpty())
                              record.refreshToken = sent;
                          self->setTokens(record);
                          if (self != nullptr)
                              self->settleRefresh(Result<juce::String>::success(record.accessToken));
                          return;
                      }

                      self->prefs.sync();
                      if (self == nullptr)
                          return;

                      if (const auto stored = self->tokens(); stored && stored->refreshToken != sent)
                      {
                          // Another program refreshed meanwhile: its record is ours too.
                          if (self->isFresh(*stored))
                              self->settleRefresh(Result<juce::String>::success(stored->accessToken));
                          else
                              self->refresh(stored->refreshToken);
                          return;
                      }

                      if (isTerminalCode(result.error))
                      {
                          self->store.erase();
                          if (auto signedOut = self->onSignedOut)
                              signedOut();
                          if (self == nullptr)
                              return;
                      }
                      // A passing failure keeps the record: the next request tries again.
                      self->settleRefresh(Result<juce::String>::failure(kRefreshFailed));
                  });
}

void Tone3000Client::settleRefresh(Result<juce::String> result)
{
    auto settling = std::move(waiters);
    waiters.clear();
    for (auto& waiter : settling)
        waiter(result);
}

Result<Tokens> Tone3000Client::readTokenAnswer(const HttpResponse& response) const
{
    const auto parsed = parseJson(response.body);

    if (response.status >= 200 && response.status <= 299)
    {
        const auto& access = parsed["access_token"];
        if (parsed.getDynamicObject() == nullptr || !access.isString() || access.toString().isEmpty())
            return Result<Tokens>::failure(kRefreshFailed);

        auto seconds = var_reader::num(parsed, "expires_in");
        if (!std::isfinite(seconds) || seconds < 0.0)
            seconds = std::isnan(seconds) || seconds < 0.0 ? 0.0 : kMaxExpiresInSeconds;
        seconds = std::min(seconds, kMaxExpiresInSeconds);

        Tokens record;
        record.accessToken = access.toString();
        record.refreshToken = var_reader::text(parsed, "refresh_token");
        record.expiresAt = now() + (juce::int64)(seconds * 1000.0);
        return Result<Tokens>::success(record);
    }

    auto code = var_reader::text(parsed, "error");
    if (code.isEmpty())
        code = var_reader::text(parsed, "error_code");
    // Only a deliberate refusal may sign the user out; the same words on a 500 or a proxy's page may not.
    if (isTerminalCode(code) && response.status != 400 && response.status != 401)
        code.clear();
    return Result<Tokens>::failure(code.isNotEmpty() ? code : juce::String(kRefreshFailed));
}

void Tone3000Client::answerLater(std::function<void(HttpResponse)> callback)
{
    juce::WeakReference<Tone3000Client> self(this);
    juce::MessageManager::callAsync(
        [self, callback = std::move(callback)]
        {
            if (self != nullptr)
                callback(HttpResponse{});
        });
}

void Tone3000Client::postTokenForm(const juce::StringPairArray& form, std::function<void(Result<Tokens>)> callback)
{
    juce::WeakReference<Tone3000Client> self(this);
    auto onAnswer = [self, callback = std::move(callback)](HttpResponse response)
    {
        if (self != nullptr)
            callback(self->readTokenAnswer(response));
    };

    // The grant carries the refresh token or the code: it goes nowhere the bearer token could not.
    if (!ServiceSettings::isServiceAddress(settings.baseUrl))
    {
        answerLater(std::move(onAnswer));
        return;
    }

    HttpRequest request;
    request.url = settings.baseUrl + kTokenPath;
    request.method = "POST";
    request.contentType = "application/x-www-form-urlencoded";
    request.timeoutMs = kTimeoutMs;
    request.body = formBody(form);
    transport.send(std::move(request), std::move(onAnswer));
}

void Tone3000Client::exchangeCode(const juce::String& code,
                                  const juce::String& codeVerifier,
                                  const juce::String& redirectUri,
                                  std::function<void(Result<Tokens>)> callback)
{
    juce::StringPairArray form(false);
    form.set("grant_type", "authorization_code");
    form.set("code", code);
    form.set("code_verifier", codeVerifier);
    form.set("redirect_uri", redirectUri);
    form.set("client_id", settings.clientId);

    postTokenForm(form,
                  [callback = std::move(callback)](Result<Tokens> result)
                  {
                      if (!result.ok() && result.error == kRefreshFailed)
                          result = Result<Tokens>::failure(kExchangeFailed);
                      callback(std::move(result));
                  });
}

void Tone3000Client::bearerRequest(const juce::String& path,
                                   const juce::String& method,
                                   const juce::String& body,
                                   const juce::String& accessToken,
                                   std::function<void(HttpResponse)> callback)
{
    if (!staysOnService(settings.baseUrl, path))
    {
        answerLater(std::move(callback));
        return;
    }

    HttpRequest request;
    request.url = settings.baseUrl + path;
    request.method = method;
    request.headers.set("Authorization", "Bearer " + accessToken);
    request.body = body;
    if (body.isNotEmpty() || method == "PUT")
        request.contentType = "application/json";
    request.timeoutMs = kTimeoutMs;
    transport.send(std::move(request), std::move(callback));
}

void Tone3000Client::fetch(const juce::String& path,
                           const juce::String& method,
                           const juce::String& body,
                           std::function<void(Result<HttpResponse>)> callback)
{
    using Answer = Result<HttpResponse>;
    juce::WeakReference<Tone3000Client> self(this);

    getAccessToken(
        [self, path, method, body, callback](Result<juce::String> token)
        {
            if (self == nullptr)
                return;
            if (!token.ok())
            {
                callback(Answer::failure(token.error));
                return;
            }

            self->bearerRequest(path, method, body, *token.value,
                                [self, path, method, body, callback](HttpResponse response)
                                {
                                    if (self == nullptr)
                                        return;
                                    if (response.status != 401)
                                    {
                                        callback(Answer::success(std::move(response)));
                                        return;
                                    }

                                    auto record = self->tokens();
                                    if (!record)
                                    {
                                        callback(Answer::success(std::move(response)));
                                        return;
                                    }

                                    // The service no longer takes this token: force one refresh, then one more try.
                                    record->expiresAt = 0;
                                    self->setTokens(*record);
                                    if (self == nullptr)
                                        return;

                                    self->getAccessToken(
                                        [self, path, method, body, callback](Result<juce::String> again)
                                        {
                                            if (self == nullptr)
                                                return;
                                            if (!again.ok())
                                            {
                                                callback(Answer::failure(again.error));
                                                return;
                                            }
                                            self->bearerRequest(path, method, body, *again.value,
                                                                [self, callback](HttpResponse second)
                                                                {
                                                                    if (self != nullptr)
                                                                        callback(Answer::success(std::move(second)));
                                                                });
                                        });
                                });
        });
}

void Tone3000Client::getJson(const juce::String& path,
                             const juce::String& label,
                             std::function<void(Result<juce::var>)> callback)
{
    fetch(path, "GET", {},
          [label, callback = std::move(callback)](Result<HttpResponse> answer)
          {
              if (!answer.ok())
              {
                  callback(Result<juce::var>::failure(answer.error));
                  return;
              }
              const auto& response = *answer.value;
              if (response.status < 200 || response.status > 299)
              {
                  callback(Result<juce::var>::failure(label + " failed: " + juce::String(response.status)));
                  return;
              }
              // A 2xx that cannot be read is a failure with a name, never an empty list that looks fine.
              juce::var parsed;
              if (!tolvane::parseOutsideJson(response.body, parsed))
              {
                  callback(Result<juce::var>::failure(label + " failed: unreadable answer"));
                  return;
              }
              callback(Result<juce::var>::success(std::move(parsed)));
          });
}

} // namespace t3k::ui
