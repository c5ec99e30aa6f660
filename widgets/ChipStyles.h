#pragma once

#include "framework/materials/Chips.h"

namespace tolvane::widgets
{

/** The look of a chip that toggles one setting. */
struct ChipToggleStyle
{
    enum class Form
    {
        lensChip,  ///< a key with a lens that lights while on
        chipButton ///< the framework's whole chip button
    };

    Form form = Form::lensChip;
    materials::ChipPalette palette;
};

/** The look of a chip that learns a value (a MIDI control, a tempo) and shows that it is listening. */
struct LearnChipStyle
{
    materials::ChipPalette palette;
    juce::Colour accent;                 ///< while learning
    juce::Colour holdAccent{0xff8d9097}; ///< while held
};

} // namespace tolvane::widgets
