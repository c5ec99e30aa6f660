#pragma once

// Lettering, light and marks shared by the faces: letter-spaced engraved lettering, a lamp's glow, the
// maker's mark and the small version text. Stateless; message thread (paint code).

#include <juce_graphics/juce_graphics.h>

namespace tolvane::light
{

/** The framework's brass, light to dark. */
extern const juce::Colour kBrassHi; // 0xffe8cf85
extern const juce::Colour kBrass;   // 0xffc7a24a
extern const juce::Colour kBrassLo; // 0xff9a7528

/** An opacity as an alpha byte: 0 at or below 0 (and for NaN), 255 at or above 1, otherwise 255 a rounded
    with halves to even. */
juce::uint8 opacityByte (float opacity);

/** The colour with its alpha replaced by opacityByte (opacity). */
juce::Colour withOpacity (juce::Colour colour, float opacity);

/** Draws `text` letter by letter (no kerning between letters), `tracking` units apart, centred on centreX
    with its baseline on the nearest whole unit to baselineY, as engraved lettering: a faint shadow copy above
    and a highlight copy below the ink (light ink gets a darker shadow, and a second one at height 20 and over).
    Skips all layout when the text cannot reach the clip. */
void drawSpaced (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour ink,
                 float centreX, float baselineY, float tracking);

/** A lit lamp's soft round glow of radius r around (cx, cy), from the lamp colour at `intensity` alpha in
    the middle to nothing at the rim. Draws nothing for an intensity at or below 0. */
void ledBloomA (juce::Graphics& g, float cx, float cy, float r, juce::Colour colour, float intensity);

/** The maker's mark: a brass ring broken by two parallel slanted cuts, sized by the area's width and centred
    in the area. */
void drawHouseMark (juce::Graphics& g, juce::Rectangle<float> area);

} // namespace tolvane::light

namespace tolvane
{

/** The small version text of a face: "v" and the version, centred on centreX at the given baseline, in the
    default sans-serif face at height 8 with letters 1.2 apart, ink at alpha 0xcc.
    TOLVANE_FACE_VERSION_HIDE starting with "1" hides it; a non-empty TOLVANE_FACE_VERSION_TEXT replaces the
    version. Both are read on every call. The last argument is not used (the height is always 8). */
void drawFaceVersion (juce::Graphics& g, const char* version, juce::Colour ink, float centreX, float baselineY,
                      float unused = 8.0f);

} // namespace tolvane
