#pragma once

#include <juce_core/juce_core.h>

namespace t3k::ui
{

class UiPrefs;

/** Where the TONE3000 service is and who we are to it. The defaults are placeholders of our own: a build
    for the real service sets them in "session.settings" (and the tests point the client at a loopback
    server the same way). */
struct ServiceSettings
{
    static constexpr const char* kDefaultBaseUrl = "https://tone3000.invalid";
    static constexpr const char* kDefaultClientId = "t3k_pub_00000000000000000000000000000000";
    static constexpr const char* kDefaultSupportEmail = "support@tone3000.invalid";

    static constexpr const char* kBaseUrlKey = "tolvane.t3k.baseUrl";
    static constexpr const char* kClientIdKey = "tolvane.t3k.clientId";
    static constexpr const char* kSupportEmailKey = "tolvane.t3k.supportEmail";

    juce::String baseUrl = kDefaultBaseUrl;           ///< scheme and host (and port), no trailing slash
    juce::String clientId = kDefaultClientId;         ///< the publishable client key, sent as "client_id"
    juce::String supportEmail = kDefaultSupportEmail; ///< for "EMAIL TONE3000"
    /** The stored values that were refused, each as its key and the value in quotes (cleaned and short). */
    juce::StringArray refused;

    /** Whether a base address and a client key of their own replace the placeholders: without both, a sign-in
        could only open an address that leads nowhere. */
    bool isSetUp() const { return baseUrl != kDefaultBaseUrl && clientId != kDefaultClientId; }

    /** The settings with the overrides `prefs` holds; a missing or empty key keeps the default, and so does
        a base address that `isServiceAddress` refuses. Message thread. */
    static ServiceSettings fromPrefs(const UiPrefs& prefs);

    /** Whether `baseUrl` may carry the user's tokens: an https origin, or http to this machine (the tests'
        loopback servers), with nothing after the host and port (no path, query, fragment or user part). */
    static bool isServiceAddress(const juce::String& baseUrl);

    /** Whether `baseUrl` is a service address over plain http on this machine (a test's loopback service). */
    static bool isLoopbackService(const juce::String& baseUrl);
};

} // namespace t3k::ui
