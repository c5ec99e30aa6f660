// The plug-in factory of the stand-alone program: the wrapper constructs the tuner's processor once at start.
#include "plugins/stennor/StennorProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new stennor::StennorProcessor();
}
