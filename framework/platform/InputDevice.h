#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class AudioDeviceManager;
}

namespace tolvane
{

/** Where an audio input sits, as far as the system can tell. */
enum class InputDeviceKind
{
    unknown,  ///< not tied to one sound card (a sound server, "default") or the card's bus is not known
    builtIn,  ///< a card on the computer's own buses (pci, platform, hdaudio): the laptop's microphone
    external, ///< a card on usb, firewire or bluetooth, or any JACK input
};

/** Classifies the input device that JUCE names `deviceName` under the device type `deviceTypeName`
    ("ALSA", "ALSA HW", "JACK").

    JUCE names an ALSA input "<card name>, <pcm name>" (with more after it for the "ALSA" type); the card
    name is matched, longest first, against the cards listed in `<systemRoot>/proc/asound/cards`, and the
    card's bus is read from the link `<systemRoot>/sys/class/sound/card<N>/device/subsystem`. JACK inputs
    count as external. `systemRoot` is "/" except in tests. Cheap enough for a face timer (two small file
    reads); message thread or any other. */
InputDeviceKind classifyInputDevice(const juce::String& deviceTypeName,
                                    const juce::String& deviceName,
                                    const juce::File& systemRoot = juce::File("/"));

/** How a stand-alone program hands its audio device manager to its processor and face: the wrapper's holder is
    reachable only from the program's own entry file (the one file built with the wrapper's settings), which
    installs the look-up at start. */
using DeviceManagerLookup = juce::AudioDeviceManager* (*)();
void setStandaloneDeviceLookup(DeviceManagerLookup lookup) noexcept;

/** The stand-alone program's audio device manager; nullptr when hosted, in a test, or not installed. */
juce::AudioDeviceManager* standaloneDevices() noexcept;

} // namespace tolvane
