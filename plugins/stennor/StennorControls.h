#pragma once

#include "framework/cursor/WithHandCursor.h"
#include "framework/materials/Chips.h"
#include "widgets/FootSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace stennor_ui
{

/** The tuner face's palette. A colour "at alpha v" elsewhere is one of these with its alpha byte replaced. */
namespace col
{
inline const juce::Colour body1{0xff1d1c1f};
inline const juce::Colour body2{0xff121114};
inline const juce::Colour body3{0xff09080a};
inline const juce::Colour glass{0xff070809};
inline const juce::Colour cream{0xffece4d3};
inline const juce::Colour label{0xff9a948a};
inline const juce::Colour grey{0xff6f6b66};
inline const juce::Colour steel1{0xffd9dde2};
inline const juce::Colour steel2{0xff9aa1aa};
inline const juce::Colour steel3{0xff5d636b};
inline const juce::Colour green{0xff8fdb9e};
inline const juce::Colour greenDk{0xff3f8a54};
inline const juce::Colour amber{0xffe08f29};
inline const juce::Colour ledwhite{0xfff4efe2};
} // namespace col

/** The chip palette every tuner control draws with: the framework's dark-coat chips in the face's steels, with the
    lit lens in the lamp's warm white. Built anew by each paint (it is a handful of colours). */
tolvane::materials::ChipPalette chipPalette();

/** The segmented instrument selector: one cell per item in a recessed slot, the chosen one a raised key with a lit
    lens. A click on a cell chooses it and calls `onChange`, also when it was chosen already. Message thread. */
class Seg : public juce::Component
{
public:
    Seg();

    /** Called with the clicked cell's index on every click on an item. */
    std::function<void(int)> onChange;

    /** Replaces the items and repaints. */
    void setItems(const juce::StringArray& newItems);
    const juce::StringArray& getItems() const noexcept { return items; }

    /** The chosen index. */
    int getSelected() const noexcept { return selected; }
    /** Chooses `index` by the selection rule, repainting when the choice changes. */
    void setSelected(int index);

    /** The selection rule: 0 for a negative index or fewer than two items, else min(index, count - 1). */
    static int selectionFor(int index, int count) noexcept;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    juce::StringArray items;
    int selected = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Seg)
};

/** A latching chip (the bell switch): a raised lit key while on, a flat engraved chip while off. Toggles on click. */
class Latch : public juce::Button
{
public:
    explicit Latch(const juce::String& text);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

/** The tuning chip: a raised key reading its text and a small down arrow; the whole chip at 35 % while it (or a
    parent) is disabled. The owner sets the text and the click action. */
class MenuChip : public juce::Button
{
public:
    explicit MenuChip(const juce::String& name);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

/** The look that turns plain text buttons into the A4 step keys: a raised chip key with the button's text in
    11-point bold, one unit lower while pressed. The button's own colours are not used. */
class StepKeyLook : public tolvane::HandCursorLook
{
public:
    void drawButtonBackground(
        juce::Graphics& g, juce::Button& button, const juce::Colour& colour, bool highlighted, bool down) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
};

/** The mute foot switch: the same foot switch as every pedal's. */
using FootSwitch = tolvane::widgets::FootSwitch;

} // namespace stennor_ui
