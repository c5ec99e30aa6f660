#pragma once

// The look of the tiles' knobs, in its two forms: the marks over the photographed knob body, or a whole brass knob.

#include <juce_gui_basics/juce_gui_basics.h>

namespace pimmet_ui
{

/** The look of the tile's knobs. Over a face that shows the photographed knob bodies (the tile's "rustic" face)
    it draws only what moves: the ticks and the pointer. Anywhere else it draws a complete brass knob by itself.
    The tile says which form its face needs (`overArt`); the over-art form also needs the shared art to be loaded.
    Message thread, like all drawing. */
class BrassKnob : public juce::LookAndFeel_V4
{
public:
    BrassKnob();
    ~BrassKnob() override;

    void drawRotarySlider(juce::Graphics& g,
                          int x,
                          int y,
                          int width,
                          int height,
                          float sliderPos,
                          float startAngle,
                          float endAngle,
                          juce::Slider& slider) override;

    /** Dark ticks, for a light photographed face. */
    bool darkTicks = false;
    /** The face under the knob shows the knob picture: draw only ticks and pointer (when the art is loaded). */
    bool overArt = true;
};

} // namespace pimmet_ui
