// The plug-in factory of the stand-alone program: the wrapper constructs the board's processor once at start.
// This file is built with the stand-alone wrapper's own settings, so it is where the board learns how to reach the
// wrapper's audio devices (for its built-in microphone guard).
#include "board/BoardMicGuard.h"
#include "board/BoardProcessor.h"

// The wrapper's window needs the audio utilities declared before it.
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
juce::AudioDeviceManager* standaloneDevices()
{
    auto* holder = juce::StandalonePluginHolder::getInstance();
    return holder != nullptr ? &holder->deviceManager : nullptr;
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    board::micguard::setStandaloneDeviceLookup(&standaloneDevices);
    return new board::BoardProcessor();
}
