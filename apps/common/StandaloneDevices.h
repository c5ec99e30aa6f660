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

/** Enables every MIDI input the system offers, once the wrapper's device manager exists (it is made after the
    processor, so this waits for it on the message thread, for at most five seconds). The wrapper hands the
    messages of every enabled input to the processor; a pedal taught MIDI switches hears a foot controller
    without a trip to the settings. */
inline void openAllMidiInputs()
{
    struct Opener final : juce::Timer
    {
        int tries = 0;
        void timerCallback() override
        {
            if (auto* devices = standaloneDevices())
            {
                for (const auto& input : juce::MidiInput::getAvailableDevices())
                    if (!devices->isMidiInputDeviceEnabled(input.identifier))
                        devices->setMidiInputDeviceEnabled(input.identifier, true);
            }
            else if (++tries < 100)
                return;
            stopTimer();
            delete this;
        }
    };
    (new Opener())->startTimer(50);
}

} // namespace tolvane
