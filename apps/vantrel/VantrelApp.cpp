// The plug-in factory of the stand-alone program: the wrapper constructs the amp, with its drawn face, once at start.
#include "amp/ui/Face.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vantrel_ui::VantrelWithFace();
}
