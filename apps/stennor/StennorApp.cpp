// The plug-in factory of the stand-alone program: the wrapper constructs the tuner's processor once at start.
// This file is built with the stand-alone wrapper's own settings, so it is where the face learns how to reach the
// wrapper's audio devices (for its built-in microphone check).
#include "apps/common/StandaloneDevices.h"
#include "plugins/stennor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    tolvane::installStandaloneDeviceLookup();
    return new stennor::StennorAudioProcessor();
}
