#include "framework/platform/StandaloneInput.h"

#include "framework/platform/Environment.h"

namespace tolvane
{
namespace
{
/** The wrapper's banner: a Label named "notification" somewhere under `root`. */
juce::Label* findBanner(juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->getName() == "notification")
            return label;
        if (auto* inner = findBanner(*child))
            return inner;
    }
    return nullptr;
}
} // namespace

StandaloneInputMute::StandaloneInputMute(juce::Value& wrapperMute,
                                         juce::PropertySet& s,
                                         std::function<bool()> builtIn,
                                         juce::ChangeBroadcaster& changes,
                                         std::function<juce::Component*()> host)
    : settings(s), inputIsBuiltIn(std::move(builtIn)), deviceChanges(changes), bannerHost(std::move(host))
{
    mute.referTo(wrapperMute);
    lastApplied = static_cast<bool>(mute.getValue());
    mute.addListener(this);
    deviceChanges.addChangeListener(this);
    apply();
}

StandaloneInputMute::~StandaloneInputMute()
{
    deviceChanges.removeChangeListener(this);
    mute.removeListener(this);
}

bool StandaloneInputMute::builtInInput(juce::AudioDeviceManager& devices)
{
    const auto input = devices.getAudioDeviceSetup().inputDeviceName;
    if (input.isEmpty())
        return false; // no input open: nothing to feed back
    if (environment("TOLVANE_FAKE_BUILTIN_MIC") == "1")
        return true;
    return classifyInputDevice(devices.getCurrentAudioDeviceType(), input) == InputDeviceKind::builtIn;
}

void StandaloneInputMute::apply()
{
    if (settings.getBoolValue(kChosenKey, false))
    {
        builtInMute = false;
    }
    else
    {
        builtInMute = inputIsBuiltIn();
        lastApplied = builtInMute;
        if (static_cast<bool>(mute.getValue()) != builtInMute)
            mute.setValue(builtInMute);
    }
    updateBanner();
}

void StandaloneInputMute::valueChanged(juce::Value&)
{
    // Value listeners hear of a change later, not inside setValue: a change that is not the one this class made
    // last came from the player (the wrapper's settings dialog).
    if (static_cast<bool>(mute.getValue()) != lastApplied && !settings.getBoolValue(kChosenKey, false))
    {
        settings.setValue(kChosenKey, true);
        builtInMute = false;
    }
    updateBanner();
}

void StandaloneInputMute::changeListenerCallback(juce::ChangeBroadcaster*)
{
    apply();
}

void StandaloneInputMute::updateBanner()
{
    auto* host = bannerHost != nullptr ? bannerHost() : nullptr;
    auto* banner = host != nullptr ? findBanner(*host) : nullptr;
    if (banner == nullptr)
        return;
    if (wrapperBanner.isEmpty())
        wrapperBanner = banner->getText();
    const juce::String text = builtInMute ? juce::String(kBuiltInBanner) : wrapperBanner;
    if (banner->getText() != text)
        banner->setText(text, juce::dontSendNotification);
}

} // namespace tolvane
