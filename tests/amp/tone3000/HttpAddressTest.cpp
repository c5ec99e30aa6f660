// The address rules of the exchange: query encoding, origins, which addresses may be requested, and how a
// redirect's Location resolves. The exchanges themselves are in HttpClientTest.
#include "amp/tone3000/t3k/HttpExchange.h"

#include <gtest/gtest.h>

namespace
{
using namespace t3k::ui;

TEST(HttpAddress, QueryNamesAndValuesGoOutEncodedOnce)
{
    const struct
    {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://h/api/v1/tones?creators=ann,bob", "https://h/api/v1/tones?creators=ann%2Cbob"},
        {"https://h/s?q=hello%20world", "https://h/s?q=hello%20world"}, // already encoded: unchanged
        {"https://h/s?q=a%2cb", "https://h/s?q=a%2Cb"},                 // same byte, canonical digits
        {"https://h/s?q=a+b&x=1", "https://h/s?q=a%2Bb&x=1"},           // a raw "+" is not a space
        {"https://h/s?q=100%", "https://h/s?q=100%25"},                 // a "%" that starts no escape
        {"https://h/s?q=(x)_-.~", "https://h/s?q=(x)_-.~"},
        {"https://h/s?q=h\xc3\xa9", "https://h/s?q=h%C3%A9"},
        {"https://h/s?flag&&q=", "https://h/s?flag&q="},
        {"https://h/s?q=1#part", "https://h/s?q=1"},
        {"https://h/plain/path", "https://h/plain/path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withEncodedQuery(juce::String::fromUTF8(c.url)), juce::String(c.expected)) << c.url;

    EXPECT_EQ(percentEncode(juce::String::fromUTF8("a b,c/\xc3\xa9")), "a%20b%2Cc%2F%C3%A9");
}

TEST(HttpAddress, OriginsAndRequestableAddresses)
{
    EXPECT_EQ(originOf("https://API.Example.com/x"), (Origin{"https", "api.example.com", 443}));
    EXPECT_EQ(originOf("HTTP://127.0.0.1:8080/x?y"), (Origin{"http", "127.0.0.1", 8080}));
    EXPECT_EQ(originOf("https://[::1]:9/"), (Origin{"https", "[::1]", 9}));
    EXPECT_EQ(originOf("https://h:443/"), originOf("https://h/"));

    const struct
    {
        const char* url;
        bool requestable;
    } cases[] = {
        {"https://www.tone3000.com/api/v1/user", true},
        {"http://127.0.0.1:4000/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:80/", true},
        {"http://example.com/x", false}, // the token never crosses the network in clear
        {"http://127.0.0.1.example.com/", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/", false},
        {"https://user:pw@example.com/", false},
        {"https://example.com:99999/", false},
        {"https://example.com:/", false},
        {"https://exa mple.com/", false},
        {"https://example.com\\@evil/", false},
        {"https:///nohost", false},
        {"", false},
    };
    const bool before = plainLoopbackAllowed();
    setPlainLoopbackAllowed(true); // as a client of a loopback service sets it
    for (const auto& c : cases)
        EXPECT_EQ(isRequestableAddress(c.url), c.requestable) << c.url;

    // With a service over https, plain http is never requested, not even to this machine.
    setPlainLoopbackAllowed(false);
    for (const auto& c : cases)
        EXPECT_EQ(isRequestableAddress(c.url), c.requestable && juce::String(c.url).startsWith("https:")) << c.url;
    setPlainLoopbackAllowed(before);
}

TEST(HttpAddress, RedirectLocationsResolveAgainstTheAnsweringAddress)
{
    const juce::String base = "https://h.com:8443/api/v1/tones?page=2";
    const struct
    {
        const char* location;
        const char* expected;
    } cases[] = {
        {"https://other.com/a", "https://other.com/a"},        {"file:///etc/passwd", "file:///etc/passwd"},
        {"//cdn.com/f.nam", "https://cdn.com/f.nam"},          {"/login", "https://h.com:8443/login"},
        {"?page=3", "https://h.com:8443/api/v1/tones?page=3"}, {"models", "https://h.com:8443/api/v1/models"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveLocation(base, c.location), juce::String(c.expected)) << c.location;
}
} // namespace
