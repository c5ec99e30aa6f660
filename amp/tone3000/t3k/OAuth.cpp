#include "amp/tone3000/t3k/OAuth.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <vector>

#include <sys/random.h>

namespace t3k::ui::oauth
{

juce::String base64url(const void* data, size_t length)
{
    return juce::Base64::toBase64(data, length)
        .replaceCharacter('+', '-')
        .replaceCharacter('/', '_')
        .trimCharactersAtEnd("=");
}

juce::String randomBase64url(int count)
{
    if (count <= 0)
        return {};

    std::vector<unsigned char> bytes((size_t)count);
    size_t filled = 0;
    while (filled < bytes.size())
    {
        const auto got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        filled += (size_t)got;
    }
    return base64url(bytes.data(), bytes.size());
}

juce::String challengeFor(const juce::String& verifier)
{
    const juce::SHA256 digest(verifier.toRawUTF8(), verifier.getNumBytesAsUTF8());
    const auto raw = digest.getRawData();
    return base64url(raw.getData(), raw.getSize());
}

Pkce Pkce::generate()
{
    Pkce pkce;
    pkce.verifier = randomBase64url(32);
    pkce.state = randomBase64url(16);
    if (pkce.verifier.isNotEmpty())
        pkce.challenge = challengeFor(pkce.verifier);
    return pkce;
}

} // namespace t3k::ui::oauth
