// The plug-in factory of the stand-alone program: the wrapper constructs the drive pedal's processor once at start.
#include "plugins/sodrin/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new sodrin::SodrinAudioProcessor();
}
