#pragma once

// Included only by a program's entry file, the one file built with the stand-alone wrapper's own settings: it
// tells the shared code how to reach the wrapper's audio device manager (for the built-in microphone checks).

#include "framework/platform/InputDevice.h"

// The wrapper's window needs the audio utilities declared before it.
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace tolvane
{

inline void installStandaloneDeviceLookup()
{
    setStandaloneDeviceLookup(
        []() -> juce::AudioDeviceManager*
        {
            auto* holder = juce::StandalonePluginHolder::getInstance();
            return holder != nullptr ? &holder->deviceManager : nullptr;
        });
}

} // namespace tolvane
