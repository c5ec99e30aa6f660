#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::materials
{

/** Brightens each of red, green and blue, c, to 255 - (255 - c) / (1 + amount), truncated; alpha kept.
    The exact arithmetic is kept (no float drift) so palettes built from it give the stated values. */
juce::Colour brighten (juce::Colour colour, float amount) noexcept;

/** Darkens each of red, green and blue, c, to c / (1 + amount), truncated; alpha kept. */
juce::Colour darken (juce::Colour colour, float amount) noexcept;

/** The colours of a chip control: a flag and fourteen colours, in this order. A plain aggregate, so a
    face may fill it by position ({ dark, c1, ..., c14 }) or take it from `darkCoatChips`. */
struct ChipPalette
{
    bool dark = false;          ///< dark-coat variant: stronger shadows, fainter highlights
    juce::Colour slotTop;       ///< recess gradient, top
    juce::Colour slotBottom;    ///< recess gradient, bottom
    juce::Colour keyTop;        ///< tinted key gradient, top
    juce::Colour keyMid;        ///< tinted key gradient at 45 %
    juce::Colour keyBottom;     ///< tinted key gradient, bottom
    juce::Colour keyInk;        ///< lettering on a tinted key
    juce::Colour engraveInk;    ///< engraved lettering on a flat chip
    juce::Colour keyHighlight;  ///< light edge of the key colour; held for widgets, not read by the chip drawing
    juce::Colour lamp;          ///< lit lens; the default progress colour
    juce::Colour plainTop;      ///< neutral key gradient, top
    juce::Colour plainMid;      ///< neutral key gradient at 45 %
    juce::Colour plainBottom;   ///< neutral key gradient, bottom
    juce::Colour plainInk;      ///< lettering on a neutral key
    juce::Colour lensOff;       ///< unlit lens
};

/** A dark-coat palette from five colours: c1..c3 the key's top, middle and bottom, c4 the ink on a lit
    key, c5 the engraved ink. c2 is also the lamp; the slot, neutral key and unlit lens take c2's hue
    (0 for grey or black); `keyHighlight` is c1 brightened by 0.4. Pure. */
ChipPalette darkCoatChips (juce::Colour c1, juce::Colour c2, juce::Colour c3, juce::Colour c4, juce::Colour c5);

/** A light palette (for chips on a light enclosure) from an ink and an accent: the slot in the ink at alpha
    0x29 and 0x14, keys of the ink brightened by 0.55 and 0.2 and the ink itself, 0xFFFAFAF7 lettering, the
    engraving in the ink at alpha 0xB8, the ink as highlight, the accent as the lamp, the plain key as the raised
    one, and an unlit lens of 0x8C3A3C42. Pure. */
ChipPalette lightCoatChips (juce::Colour ink, juce::Colour accent);

/** How a chip is drawn. One style so far; the parameter keeps room for faces that ask for another. */
enum class ChipStyle
{
    standard
};

/** Draws a whole chip button in `bounds`: slot, key (raised unless a latching chip is off), optional
    progress fill across the key, lens and label.

    @param down            pressed now
    @param on              toggled on (lights the lens; raises a latching key)
    @param progress        fraction of the key to fill, or negative for none (also lights the lens)
    @param latching        a toggle: tinted and raised while on, flat and engraved while off; otherwise a
                           momentary button with a neutral raised key
    @param progressColour  fill colour of the progress; fully transparent means the palette's lamp

    Message thread, inside a paint; changes the context's colour and font. */
void drawChipButton (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, bool down, bool on,
                     float progress, const ChipPalette& palette, bool latching, juce::Colour progressColour = {},
                     ChipStyle style = ChipStyle::standard);

/** The same chip without a progress fill, lit when `lit` (the tuner's form). */
void drawChipButton (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, bool pressed,
                     bool lit, const ChipPalette& palette, bool latching);

/** The parts chips are made of, for widgets that assemble their own. All draw on the message thread. */
namespace chipdetail
{
/** The recess the chip sits in. */
void slot (juce::Graphics& g, juce::Rectangle<float> area, const ChipPalette& palette);

/** The raised key, in the palette's key colours; sunk and darker when `pressed`. */
void key (juce::Graphics& g, juce::Rectangle<float> area, const ChipPalette& palette, bool pressed);

/** The indicator lens: a glow in the lamp colour when `lit`, a dark capsule with a reflection otherwise. */
void lens (juce::Graphics& g, juce::Rectangle<float> area, const ChipPalette& palette, bool lit);

/** Draws `text` centred in `area` in the context's current colour, in `labelFont`, fitted when too long
    (narrowed, and only past the floor cut with an ellipsis: `fitted::draw`); a text beginning with "@" is a
    glyph token ("@down", "@up", "@fwd", "@rev", "@both", "@clean", "@warm", "@broken") drawn at the centre,
    and an unknown token draws nothing. */
void label (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

/** The chip lettering: the default typeface, bold, height 8, extra kerning 0.06. */
juce::Font labelFont();

/** The label fit check: when the environment variable TOLVANE_QC_CHIP_FIT names a file (read once per
    process) and `text` in `font` does not read whole in `area` even narrowed to the fitting floor
    (`fitted::readsWhole`), appends "<text> need <w> have <w>" (its natural width and the area's) and CR LF. */
void qcFit (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area);

/** Appends `line` to the file at `path`, refusing anything that is not an absolute path to a regular file
    (or to a new file in an existing folder): no symbolic link, folder, device or pipe, no control
    characters in the name. The file is opened for appending only and never truncated. True when written. */
bool appendReportLine (const juce::String& path, const juce::String& line);

/** Where a chip's parts go: the slot, the text area and whether there is room for a lens (at slot.x + 9). */
struct ChipLayout
{
    juce::Rectangle<float> slot;
    juce::Rectangle<float> text;
    bool lens = false;
};

/** The layout of a chip in `bounds` whose label is `textWidth` wide in `labelFont`. */
ChipLayout layout (juce::Rectangle<float> bounds, float textWidth);

/** The outline of a glyph token centred on `centre`: filled triangles, or a wave to stroke (1.35 wide,
    curved joints, rounded ends). Empty for an unknown token. */
struct Glyph
{
    juce::Path path;
    bool stroked = false;
};
Glyph glyph (const juce::String& token, juce::Point<float> centre);
} // namespace chipdetail

} // namespace tolvane::materials
