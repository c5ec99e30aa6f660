#pragma once

#include "framework/cursor/WithHandCursor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::widgets
{

/** The single-effect faces' look: every rotary knob is the framework's knob cap turned to the knob's angle
    (the ring around it belongs to the face's drawing); everything else is the hand-cursor look with the
    embedded fonts. Message thread only. */
class SpriteKnobLook : public HandCursorLook
{
public:
    void drawRotarySlider(juce::Graphics& g,
                          int x,
                          int y,
                          int width,
                          int height,
                          float sliderPos,
                          float rotaryStartAngle,
                          float rotaryEndAngle,
                          juce::Slider& slider) override;
};

/** How a face's knobs turn. */
struct KnobSetup
{
    /** Keep JUCE's own arc instead of the faces' 1.25 pi .. 2.75 pi (seven to five o'clock). */
    bool juceArc = false;
    /** Drag in both directions instead of only up and down. */
    bool horizontalVertical = false;
};

/** Makes `slider` one of the faces' knobs: rotary, dragged as `setup` says, no text box, and stopping at
    the ends of its arc. Message thread. */
void configureKnob(juce::Slider& slider, KnobSetup setup = {});

} // namespace tolvane::widgets
