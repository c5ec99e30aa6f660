#pragma once

#include "amp/tone3000/t3k/HttpExchange.h"

#include <juce_core/juce_core.h>

namespace vantrel::t3k
{

/** A model file as `fetchModel` brought it. */
struct FetchedFile
{
    bool ok = false;        ///< a 2xx answer with at least one byte, read whole
    int status = 0;         ///< the answer's status; 0 when none came
    juce::MemoryBlock data; ///< the whole file when `ok`, otherwise empty
    juce::String error;     ///< the sentence for the player; empty when `ok`
};

/** The largest model file read; a longer one fails as too large. */
constexpr juce::int64 kMaxModelBytes = 64 * 1024 * 1024;

/** Downloads one model file, blocking (pool threads). The bearer token goes along only when `url` has the
    origin of `serviceBaseUrl` and that origin may carry it (https, or http to this machine); any other
    https address is fetched without it, redirects drop it when they leave the origin, and every address
    that is neither https nor http to this machine (a "file:" one included) is not requested at all. A
    transfer that breaks off is a failure, never a short file. On a pool thread whose job is asked to stop,
    the transfer is broken off and fails as stopped. */
/** A transfer below `kSlowBytesPerSecond` for `kSlowWindowMs` is dropped as stopped sending. `cancel`, when
    given, breaks the transfer off from any thread (a CANCEL), as a stopping pool job does. */
FetchedFile fetchModel(const juce::String& url,
                       const juce::String& bearerToken,
                       const juce::String& serviceBaseUrl,
                       ::t3k::ui::ExchangeStop* cancel = nullptr);

/** The slowest transfer kept going: 1 KB a second, over 20 s. */
constexpr int kSlowBytesPerSecond = 1024;
constexpr int kSlowWindowMs = 20000;

/** The file name a downloaded model gets: its trimmed name made a legal leaf name ("TONE3000 capture" when
    nothing is left), ending in the extension of the address's path (".nam", ".wav", ".aidax" or ".json";
    anything else gives ".nam"). Never a path. Pure. */
juce::String fileNameFor(const juce::String& modelName, const juce::String& modelUrl);

namespace sentence
{
inline constexpr const char* kFixtureDownloads = "Downloads are off in the picture fixture.";
inline constexpr const char* kSignInAgain = "Sign in to TONE3000 again to download.";
inline constexpr const char* kUnreachable = "TONE3000 could not be reached.";
inline constexpr const char* kEmptyFile = "TONE3000 sent an empty file.";
inline constexpr const char* kStopped = "The download was stopped.";
inline constexpr const char* kTooLarge = "TONE3000 sent a file that is too large.";
inline constexpr const char* kTooSlow = "TONE3000 stopped sending the file.";
inline constexpr const char* kNotWritten = "The download could not be written.";
} // namespace sentence

} // namespace vantrel::t3k
