#pragma once

// Whether a stand-alone program hears its input. JUCE's stand-alone wrapper mutes the input until the player
// unmutes it in its settings, for fear of a feedback loop; but our players play through an interface, and a
// muted tuner or amp on the first start looks broken. The loop is a real risk only when the input is the
// computer's own microphone next to its speakers, so that alone keeps the mute on, and the wrapper's banner
// says why.

#include "framework/platform/InputDevice.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane
{

class StandaloneInputMute final : private juce::Value::Listener, private juce::ChangeListener
{
public:
    /** The wrapper's key for its mute, and ours for "the player set the mute in the wrapper's settings". */
    static constexpr const char* kMuteKey = "shouldMuteInput";
    static constexpr const char* kChosenKey = "inputMuteChosenByPlayer";

    /** The banner while the mute is on because the input is the built-in microphone. */
    static constexpr const char* kBuiltInBanner = "Input muted: the built-in microphone would feed back";

    /** Takes over the wrapper's `mute` value. Until the player changes the mute, it is on exactly while
        `inputIsBuiltIn` says so, asked at start and whenever `deviceChanges` (the wrapper's device manager)
        reports a change; once the player has changed it, the player's choice stands, kept by the wrapper in
        `settings` as it always is, and this class only keeps the banner's words right. `bannerHost` gives the
        component holding the wrapper's banner (a Label named "notification"); it may give nullptr. Message
        thread. */
    StandaloneInputMute(juce::Value& mute,
                        juce::PropertySet& settings,
                        std::function<bool()> inputIsBuiltIn,
                        juce::ChangeBroadcaster& deviceChanges,
                        std::function<juce::Component*()> bannerHost);
    ~StandaloneInputMute() override;

    StandaloneInputMute(const StandaloneInputMute&) = delete;
    StandaloneInputMute& operator=(const StandaloneInputMute&) = delete;

    /** Applies the rule to the current input device now. */
    void apply();

    /** True while the mute is on because the input is built in (and the player has not chosen). */
    bool mutedForBuiltInMicrophone() const noexcept { return builtInMute; }

    /** Whether the input device `devices` has open is the computer's own (`classifyInputDevice`); with
        TOLVANE_FAKE_BUILTIN_MIC=1 any input is (for trying the rule on a machine without one). */
    static bool builtInInput(juce::AudioDeviceManager& devices);

private:
    void valueChanged(juce::Value&) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void updateBanner();

    juce::Value mute;
    juce::PropertySet& settings;
    std::function<bool()> inputIsBuiltIn;
    juce::ChangeBroadcaster& deviceChanges;
    std::function<juce::Component*()> bannerHost;
    bool lastApplied = true;
    bool builtInMute = false;
    juce::String wrapperBanner;
};

} // namespace tolvane
