#pragma once

#include "framework/cursor/WithHandCursor.h"

#include <array>
#include <functional>
#include <initializer_list>

namespace tolvane::materials
{

/** The look of a single-effect face's preset bar: the preset box with its index chip and optional tag, the
    "<" and ">" step pills, and the menu button, which always reads "PRESETS ▾" (fitted to its text area:
    narrowed when the area is short, with an ellipsis only past the fitting floor). The face paints the bar's
    background itself and tells the look where the bar is (`barArea`).

    The face owns the look, sets its colours and text functions after constructing it, calls
    `attachPresetBar` once, and resets the components' look before the look goes. Message thread only. */
class PresetBarLookAndFeel : public WithHandCursor<juce::LookAndFeel_V4>
{
public:
    /** Thirteen colours in slot order. Faces may fill them all by position (`look.palette = { ... }`), one
        slot at a time, or by role through the names below, which refer to slots 5 to 12. Slots 0 to 4 hold
        the face's own bar colours and are not drawn by the look. */
    std::array<juce::Colour, 13> palette {
        juce::Colour (0xff09070e), juce::Colour (0xff0e0b15), juce::Colour (0x1affffff), juce::Colour (0xbf000000),
        juce::Colour (0x8c000000), juce::Colour (0xff3a3346), juce::Colour (0x59000000), juce::Colour (0xffcbb2ee),
        juce::Colour (0xffece4d3), juce::Colour (0xff2a2338), juce::Colour (0x1affffff), juce::Colour (0xffd9d4cc),
        juce::Colour (0xff9b6be6)
    };

    juce::Colour& indexOutline = palette[5]; ///< outline of the index chip
    juce::Colour& indexFill = palette[6];    ///< fill of the index chip
    juce::Colour& indexInk = palette[7];     ///< index digits
    juce::Colour& nameInk = palette[8];      ///< preset name; the empty-box text at three quarters of its alpha
    juce::Colour& stepFill = palette[9];     ///< fill of the "<" and ">" pills
    juce::Colour& stepOutline = palette[10]; ///< outline of the pills
    juce::Colour& stepGlyph = palette[11];   ///< triangles of the pills
    juce::Colour& menuInk = palette[12];     ///< "PRESETS ▾" and the tag

    /** The bar's area in the coordinates of the buttons' parent (the look does not convert it); keeps the
        menu button's text inside the bar. Empty: no limit. */
    juce::Rectangle<float> barArea;

    /** The index chip's text for the box's selection; empty shows "--". */
    std::function<juce::String (juce::ComboBox&)> indexText;

    /** A short tag at the box's right end; empty, or an empty text, means no tag. */
    std::function<juce::String (juce::ComboBox&)> tagText;

    PresetBarLookAndFeel() = default;
    ~PresetBarLookAndFeel() override = default;

    /** The menu button's text, whatever the button's own. */
    static juce::String menuCaption();

    /** The tag's font: the default typeface, plain, height 8, extra kerning 0.2. */
    static juce::Font tagFont();

    /** Whole pixels reserved for the tag: 0 without a tag, else its width in `tagFont` rounded up, plus 2. */
    int tagWidth (juce::ComboBox& box) const;

    /** The text the index chip shows for the box: `indexText`'s, or "--" when that is empty. */
    juce::String indexLabel (juce::ComboBox& box) const;

    /** Where the menu button's text goes, in the button's coordinates (narrowed to stay inside `barArea`). */
    juce::Rectangle<float> menuTextArea (const juce::Button& button) const;

    /** The pill's fill for a step button: brightened by 0.25 when down, 0.12 when hovered. */
    juce::Colour stepFillFor (bool over, bool down) const;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool over,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool over, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    JUCE_DECLARE_NON_COPYABLE (PresetBarLookAndFeel)
};

/** Gives `look` to the preset bar's components (the faces pass the box, "<", ">" and the menu button),
    after copying the popup menu's five colours (background, text, header text, highlighted background,
    highlighted text) from the first component's current look, so the box's menu matches the face.
    Call once, after the components exist and before they are shown. */
void attachPresetBar (PresetBarLookAndFeel& look, std::initializer_list<juce::Component*> parts);

/** The usual index text: ids 1..factoryCount show themselves, ids strictly between userBase and userEnd
    are numbered on after the factory presets (id + factoryCount - userBase), at least two digits with
    leading zeros; anything else (no selection, the manual item) shows "--". */
std::function<juce::String (juce::ComboBox&)> houseIndexText (int factoryCount, int userBase, int userEnd);

/** The same numbering for a plain item id, for faces and tests that have no box at hand. */
juce::String houseIndexFor (int id, int factoryCount, int userBase, int userEnd);

} // namespace tolvane::materials
