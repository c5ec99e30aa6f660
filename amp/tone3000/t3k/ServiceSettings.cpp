#include "amp/tone3000/t3k/ServiceSettings.h"

#include "amp/tone3000/t3k/HttpExchange.h"
#include "amp/tone3000/t3k/Records.h"
#include "amp/tone3000/t3k/UiPrefs.h"
#include "framework/platform/ExternalOpen.h"

namespace t3k::ui
{

bool ServiceSettings::isServiceAddress(const juce::String& baseUrl)
{
    const auto origin = originOf(baseUrl);
    if (!origin || (origin->scheme != "https" && !tolvane::isLoopbackHost(origin->host)))
        return false;
    const auto afterScheme = baseUrl.fromFirstOccurrenceOf("://", false, false);
    return !afterScheme.containsAnyOf("/?#@");
}

bool ServiceSettings::isLoopbackService(const juce::String& baseUrl)
{
    const auto origin = originOf(baseUrl);
    return isServiceAddress(baseUrl) && origin && origin->scheme == "http";
}

ServiceSettings ServiceSettings::fromPrefs(const UiPrefs& prefs)
{
    ServiceSettings settings;

    auto base = prefs.get(kBaseUrlKey).trim();
    while (base.endsWithChar('/'))
        base = base.dropLastCharacters(1);
    if (base.isNotEmpty() && isServiceAddress(base))
        settings.baseUrl = base;
    else if (base.isNotEmpty())
        settings.refused.add(juce::String(kBaseUrlKey) + " \"" + displayText(base, 40) + "\"");

    if (const auto id = prefs.get(kClientIdKey).trim(); id.isNotEmpty())
        settings.clientId = id;
    if (const auto email = prefs.get(kSupportEmailKey).trim(); email.isNotEmpty())
        settings.supportEmail = email;
    return settings;
}

} // namespace t3k::ui
