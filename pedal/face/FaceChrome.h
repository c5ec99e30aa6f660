#pragma once

#include "framework/materials/Enclosure.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace tolvane::pedal
{

/** The parts of a single-effect face that every pedal draws the same way: the ground with the preset-bar
    plate and the enclosure's drop shadow, the preset well, the bypass veil, the lamp above the bypass foot,
    and where the update chip and the preset bar go. Pure drawing and geometry; message thread. */
namespace FaceChrome
{
/** Fills the face (0, 0, width, height) black, the preset-bar plate across the top, and the soft drop shadow of
    the enclosure at `pedal` (face units) with corner `radius`. */
void paintGroundAndShadow(juce::Graphics& g, float width, float height, juce::Rectangle<float> pedal, float radius);

/** The same without the shadow (the 820-high faces). */
void paintGround(juce::Graphics& g, float width, float height);

/** The recessed pill behind the preset list and its step buttons: `parts` are their bounds in face
    coordinates; empty ones are left out of the union. Nothing is drawn when the union is empty. */
void paintPresetWell(juce::Graphics& g, const std::vector<juce::Rectangle<int>>& parts);

/** The veil over a bypassed pedal: the enclosure with a hole over every opaque knob and foot. Pedal units. */
juce::Path bypassVeilPath(const tolvane::materials::Face& face);

/** The veil's colour. */
inline const juce::Colour kVeil{0x73100c0a};

/** The small lamp above a pedal's bypass foot, centred on `centre` (pedal units): a glow and a bright body
    in `lit` while the pedal runs, a dark body when it is bypassed. `glow` (0..1) scales the glow's alphas
    (0.85 x glow in the middle, half that at 0.3 of the radius, 0.16 of it at 0.65): 1 is the usual lamp, 0 a
    lit body with no glow, for a lamp that breathes. */
namespace FootLamp
{
void draw(juce::Graphics& g,
          juce::Point<float> centre,
          bool on,
          juce::Colour lit,
          juce::Colour dark = juce::Colour(0xff34302a),
          float glow = 1.0f);

/** The same lamp with a second, fainter dark ring drawn over its highlight, for pedals whose lamp sits in a
    deeper bezel. */
void drawRimmed(juce::Graphics& g, juce::Point<float> centre, bool on, juce::Colour lit, juce::Colour dark);
} // namespace FootLamp

/** The update chip's bounds, 64 x 28, beside the union of the feet (face coordinates) on a face `faceWidth`
    wide: left (r.right + faceWidth - 10) / 2 - 32, top r.y + r.height / 2 - 14, truncating. */
juce::Rectangle<int> updateChipBounds(const std::vector<juce::Rectangle<int>>& feet, int faceWidth);

/** Places the preset bar of a face `width` wide: "<", the list, ">" and the menu button (on a 380-wide face
    "<" at 54, 18, 26, 28, the list at 84, 18, 170, 28, ">" at 258 and the menu at 292, 78 wide). */
void layoutPresetBar(
    juce::Component& box, juce::Component& prev, juce::Component& next, juce::Component& menu, int width);

/** The preset bar of the 820-high faces: "<" 20..44, the list 48..226, ">" 230..254, the menu button 262..328,
    all 24 high at y 20. */
void layoutPresetBar820(juce::Component& box, juce::Component& prev, juce::Component& next, juce::Component& menu);

/** The lamp over the foot switch of the 820-high faces: 9 units wide at (180, 630), with its dark ring and its
    highlight. Unlit (`glow` empty) it is `dark`; lit it is `light`, and a `glow` above 0 also lays a halo of
    radius 16.5 round it, `light` at alpha `glow` (0..1) in its middle. */
void paintFootLamp(juce::Graphics& g, juce::Colour dark, juce::Colour light, std::optional<float> glow);

/** What that lamp covers with its whole halo, in face coordinates (the pedal sits at 10, 60): a repaint of the
    lamp alone must take all of it, or the halo's edge keeps the last brightness. */
inline const juce::Rectangle<int> kFootLampArea820{173, 673, 34, 34};

/** The plate under the preset bar of the 380-wide faces (face pixels), the area the bar's look keeps its menu
    caption inside. */
inline const juce::Rectangle<float> kPresetPlate{10.0f, 12.0f, 360.0f, 40.0f};

/** The power lamp's place, left of the preset bar. */
inline const juce::Rectangle<int> kPowerDotBounds{18, 17, 30, 30};
} // namespace FaceChrome

} // namespace tolvane::pedal
