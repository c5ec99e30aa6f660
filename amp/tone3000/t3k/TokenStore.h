#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace t3k::ui
{

/** The OAuth 2 token record of the signed-in user. */
struct Tokens
{
    juce::String accessToken;  ///< bearer token for API requests; empty counts as no record
    juce::String refreshToken; ///< for the "refresh_token" grant
    juce::int64 expiresAt = 0; ///< when the access token expires, ms since 1970-01-01 UTC

    bool operator==(const Tokens&) const = default;
};

/** The record read from its JSON text: an object with "access_token" and "refresh_token" (texts, missing
    ones empty) and "expires_at" (an integer, missing 0). Nothing when the text is empty, nests too deep,
    is not JSON, is not such an object, or has an empty access token. */
std::optional<Tokens> parseTokens(const juce::String& json);

/** The record as that JSON text. */
juce::String tokensToJson(const Tokens& tokens);

/** Where the signed-in user's tokens live, shared by every running program of the family. On Linux, in
    place of a login keychain: "Tolvane/TONE3000/tokens.json" under the application-data folder, in a folder
    of mode 0700, the file created with mode 0600 and replaced whole through a temporary sibling and a
    rename. Never in a settings file, never read through a symbolic link, never answered from a cache (a
    record another program writes is seen at the next `read`). Memory mode keeps the record in memory only
    (the offline fixture). The token is never logged.

    Message thread (one store per program); between programs the atomic replacement is the guard. */
class TokenStore
{
public:
    /** A store on `file`. Nothing is read or created until the first call. */
    explicit TokenStore(juce::File file);

    /** Memory mode: nothing reaches the disk. */
    TokenStore();

    /** The usual file: "Tolvane/TONE3000/tokens.json" under `juce::File::userApplicationDataDirectory`. */
    static juce::File defaultFile();

    /** The stored record, read afresh. A file that is missing, not a regular file, a symbolic link, too big
        or not a record reads as none (signed out); it is not copied aside, since a second copy of a secret
        would linger. */
    std::optional<Tokens> read() const;

    /** Replaces the record, creating the folder (0700) when missing. Returns false when it could not. */
    bool write(const Tokens& tokens);

    /** Removes the record. Returns false when a record is still there afterwards. */
    bool erase();

    bool inMemory() const noexcept { return !file.has_value(); }

private:
    std::optional<juce::File> file;
    std::optional<Tokens> memory;
};

} // namespace t3k::ui
