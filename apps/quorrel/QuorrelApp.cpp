// The plug-in factory of the stand-alone program: the wrapper constructs the board's processor once at start.
#include "board/BoardProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new board::BoardProcessor();
}
