#pragma once

// Mouse events made by hand, for driving a component's handlers directly.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::test
{

/** An event on `target` at `position` (its own coordinates), pressed at `down`. */
inline juce::MouseEvent mouseFrom(juce::Component& target,
                                  juce::Point<float> position,
                                  juce::Point<float> down,
                                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                  bool draggedSinceDown = false,
                                  int clicks = 1,
                                  juce::Time time = juce::Time::getCurrentTime())
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &target, &target, time, down, time, clicks,
                            draggedSinceDown);
}

/** An event on `target` at `position`, pressed there too. */
inline juce::MouseEvent mouseAt(juce::Component& target,
                                juce::Point<float> position,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                juce::Time time = juce::Time::getCurrentTime(),
                                int clicks = 1)
{
    return mouseFrom(target, position, position, mods, false, clicks, time);
}

} // namespace tolvane::test
