#pragma once

// Mouse events made by hand, for driving a widget's handlers directly.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::test
{

inline juce::MouseEvent mouseAt(juce::Component& target,
                                juce::Point<float> position,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                juce::Time time = juce::Time::getCurrentTime(),
                                int clicks = 1)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &target, &target, time, position, time, clicks,
                            false);
}

} // namespace tolvane::test
