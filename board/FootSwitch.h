#pragma once

// The board's own foot switch, in its two forms: the marks over the photographed switch, or a whole round switch.

#include <juce_gui_basics/juce_gui_basics.h>

namespace pimmet_ui
{

/** The board's foot switch: a toggle button. Over a face that shows the photographed foot switch (the tile's
    "rustic" face) it draws only what moves: the pressed shade and the lit halo. Anywhere else it draws a complete
    round switch by itself. Message thread, like all drawing. */
class FootSwitch : public juce::Button
{
public:
    explicit FootSwitch(const juce::String& name = "foot");

    /** The face under the switch shows the foot picture (see `BrassKnob::overArt`). */
    bool overArt = true;

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

} // namespace pimmet_ui
