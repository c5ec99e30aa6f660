#pragma once

#include <juce_core/juce_core.h>

namespace tolvane::test
{

/** Two presses of a tempo face's tap switch on the face's own clock, the steady millisecond counter, about 400 ms
    apart (the wait is a floor, not an exact figure): a tempo near 150 BPM, so only a band can be asked of it. */
template <class Face>
void tapTwiceOnTheRealClock(Face& face)
{
    face.tapSwitch.onPress();
    juce::Thread::sleep(400);
    face.tapSwitch.onPress();
}

} // namespace tolvane::test
