#pragma once

#include "widgets/SpriteKnobLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plenwick_ui
{

/** The face's look: the house knob drawing with a pointing hand over clickable controls. */
using LookAndFeel = tolvane::widgets::SpriteKnobLook;

/** The LOAD chip: a recessed gold slot with an engraved caption and a dark lamp dot; while `isLit` says a user
    sample is loaded, a raised gold key fills the slot with a lit dot and near-white text. The whole chip,
    caption included, is drawn as the button's background. Message thread. */
class PlenwickLoadChipLookAndFeel final : public LookAndFeel
{
public:
    /** Whether the chip is lit; empty counts as unlit. */
    std::function<bool()> isLit;

    void drawButtonBackground(
        juce::Graphics& g, juce::Button& button, const juce::Colour& background, bool highlighted, bool down) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override {}

    /** Where the caption goes in a chip of `w` x `h` whose caption is `textWidth` wide, and whether the lamp dot
        shows. */
    struct Layout
    {
        juce::Rectangle<float> text;
        bool dot = false;
    };
    static Layout layout(float w, float h, float textWidth);
};

} // namespace plenwick_ui
