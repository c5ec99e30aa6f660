#pragma once

/** The TONE3000 client layer under the session (namespace t3k::ui): what the folder offers.

    - Result.h         `t3k::ui::Result<T>`: the value-or-error outcome of every asynchronous operation
    - HttpTransport.h  `HttpRequest`, `HttpResponse` and the abstract `HttpTransport`
    - HttpExchange.h   the blocking exchange for pool threads (`fetchBlocking`, `exchangeBlocking`): query
                       encoding, the redirect walker with its origin check, size and time bounds, `ExchangeStop`
    - HttpClient.h     `HttpClient`: the network transport (3 threads, answers on the message thread)
    - UiPrefs.h        `UiPrefs` and `UiPrefs::Listener`: the shared "session.settings" under its lock
    - TokenStore.h     `Tokens` and `TokenStore`: the signed-in user's tokens in a file only the user can read
    - ServiceSettings.h `ServiceSettings`: the service's base address, client key and support address
    - Tone3000Client.h `Tone3000Client`: tokens, refresh, the grants and authorised requests
    - Records.h        `User`, `Model`, `Tone` and their tolerant `var_reader` rules
    - ToneQuery.h      `ToneQuery`, `QueryString`, `joined`: a search or list as a request path
    - OAuth.h          `oauth::base64url`, `oauth::randomBase64url`, `oauth::Pkce`: the sign-in's PKCE values
    - LoopbackServer.h `LoopbackServer`, `httpResponse`: the listener of the sign-in redirect on 127.0.0.1

    Library `vantrel_t3k`. */

#include "amp/tone3000/t3k/HttpClient.h"
#include "amp/tone3000/t3k/HttpExchange.h"
#include "amp/tone3000/t3k/HttpTransport.h"
#include "amp/tone3000/t3k/LoopbackServer.h"
#include "amp/tone3000/t3k/OAuth.h"
#include "amp/tone3000/t3k/Records.h"
#include "amp/tone3000/t3k/Result.h"
#include "amp/tone3000/t3k/ServiceSettings.h"
#include "amp/tone3000/t3k/TokenStore.h"
#include "amp/tone3000/t3k/Tone3000Client.h"
#include "amp/tone3000/t3k/ToneQuery.h"
#include "amp/tone3000/t3k/UiPrefs.h"
