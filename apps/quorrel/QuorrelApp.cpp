// The plug-in factory of the stand-alone program: the wrapper constructs the board's processor once at start.
// This file is built with the stand-alone wrapper's own settings, so it is where the board learns how to reach the
// wrapper's audio devices (for its built-in microphone guard).
#include "apps/common/StandaloneDevices.h"
#include "board/BoardProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    tolvane::installStandaloneDeviceLookup();
    return new board::BoardProcessor();
}
