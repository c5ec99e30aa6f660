// The plug-in factory of the stand-alone program: the wrapper constructs the amp processor once at start.
#include "amp/processor/VantrelPlugin.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vantrel::VantrelProcessor();
}
