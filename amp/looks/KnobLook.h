#pragma once

// The look of every rotary knob of the amp face: the brass knob picture at the exact device size, a soft
// shadow, a printed scale outside the knob and a dark pointer (two mirrored ones for a slider with the
// "hands" property). Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantrel_ui::bk
{

class KnobLook : public juce::LookAndFeel_V4
{
public:
    /** The component property that asks for two pointers opening from twelve o'clock. */
    static constexpr const char* kHands = "hands";

    KnobLook();

    void drawRotarySlider(juce::Graphics& g,
                          int x,
                          int y,
                          int width,
                          int height,
                          float sliderPos,
                          float startAngle,
                          float endAngle,
                          juce::Slider& slider) override;
};

} // namespace vantrel_ui::bk
