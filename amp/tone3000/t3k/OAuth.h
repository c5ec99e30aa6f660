#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace t3k::ui::oauth
{

/** The bytes as base64url without padding (RFC 4648 section 5): 32 bytes give 43 characters, 16 give 22. */
juce::String base64url(const void* data, size_t length);

/** `base64url` of `count` bytes from the kernel's secure random source (`getrandom`). Empty when the source
    fails, which callers treat as a failure: weaker randomness is never used in its place. */
juce::String randomBase64url(int count);

/** The S256 code challenge of a verifier: base64url of the SHA-256 of its UTF-8 bytes. */
juce::String challengeFor(const juce::String& verifier);

/** The PKCE values of one sign-in attempt, all base64url without padding. */
struct Pkce
{
    juce::String verifier;  ///< 43 characters: 32 random bytes
    juce::String challenge; ///< 43 characters: `challengeFor(verifier)`
    juce::String state;     ///< 22 characters: 16 random bytes

    /** Fresh values for a new attempt. */
    static Pkce generate();

    /** False only when the random source failed: such values must never be used. */
    bool valid() const { return verifier.length() == 43 && state.length() == 22; }
};

} // namespace t3k::ui::oauth
