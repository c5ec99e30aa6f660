#pragma once

/** The TONE3000 client layer under the session (namespace t3k::ui): what the folder offers.

    - Result.h         `t3k::ui::Result<T>`: the value-or-error outcome of every asynchronous operation
    - HttpTransport.h  `HttpRequest`, `HttpResponse` and the abstract `HttpTransport`
    - HttpExchange.h   the blocking exchange for pool threads (`fetchBlocking`, `exchangeBlocking`): query
                       encoding, the redirect walker with its origin check, size and time bounds, `ExchangeStop`
    - HttpClient.h     `HttpClient`: the network transport (3 threads, answers on the message thread)
    - UiPrefs.h        `UiPrefs` and `UiPrefs::Listener`: the shared "session.settings" under its lock
    - TokenStore.h     `Tokens` and `TokenStore`: the signed-in user's tokens in a file only the user can read

    Library `vantrel_t3k`. */

#include "amp/tone3000/t3k/HttpClient.h"
#include "amp/tone3000/t3k/HttpExchange.h"
#include "amp/tone3000/t3k/HttpTransport.h"
#include "amp/tone3000/t3k/Result.h"
#include "amp/tone3000/t3k/TokenStore.h"
#include "amp/tone3000/t3k/UiPrefs.h"
