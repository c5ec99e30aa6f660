#pragma once

// The die-cast stomp-box enclosure every single-effect face stands on: body, cast grain, vignette, bevel,
// gloss, knob wells with their rings and printed scales, foot-switch bases and corner screws, drawn in one
// call from a plain description. Coordinates are face units (editor coordinates minus (10, 60)); angles are
// radians clockwise from twelve o'clock.
//
// Message thread only (paint).

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tolvane::materials
{

/** One knob placement. */
struct FaceKnob
{
    juce::Rectangle<float> bounds; // the knob's slider area, face units
    float startAngle = 0, endAngle = 0; // the knob's rotary range
    bool scale = true;                  // draw the printed arc and eleven ticks
    float alpha = 1.0f;                 // opacity of well, ring and scale (the knob component's opacity)
};

/** The pedal body's size in face units; the faces 820 units high have the taller body. */
inline constexpr float kBodyWidth = 360.0f;
inline constexpr float kBodyHeight = 686.0f;
inline constexpr float kTallBodyHeight = 750.0f;

/** The enclosure description a face fills in for every render and hands to drawPedalChrome. */
struct Face
{
    juce::Rectangle<float> bounds { 0, 0, kBodyWidth, kBodyHeight }; // body; 820-unit editors use kTallBodyHeight
    float radius = 26.0f;                             // corner radius of the body
    juce::ColourGradient body;                        // fill; its colour at 0.5 decides light or dark
    juce::Colour scaleInk;                            // colour of the knob scales (the face's accent)
    std::vector<FaceKnob> knobs;                      // drawn in this order
    std::vector<juce::Rectangle<float>> feet;         // foot-switch rectangles, drawn in this order
    bool gloss = true, paintBody = true, screws = true, grain = true, vignette = true, bevel = true;
    std::vector<float> footAlpha; // opacity of each foot's base by index; a foot without one is opaque
};

/** Appends the foot switch's rectangle (its local bounds seen from the editor, through any transforms, moved
    by (-10, -60) into face units) to face.feet, and its opacity to face.footAlpha, first padding footAlpha
    with 1 or cutting it so that the two lists end the same length. The point is not used. */
void addFoot (Face& face, const juce::Component& editor, const juce::Component& foot, juce::Point<float> unused = {});

/** Draws the whole enclosure into g, whose coordinates are face units; pixelScale is the number of physical
    pixels a face unit of the target image (1 on an ordinary screen, 2 on a high-density one). Restores the
    clip and transform; leaves the opacity at 1 and the resampling quality high. */
void drawPedalChrome (juce::Graphics& g, const Face& face, float pixelScale);

/** The soft drop shadow under a pedal's enclosure: six ever smaller, ever darker rounded layers reaching 9
    units out from `bounds` (face units, corner `radius`), and a dark rim just outside the body. Drawn before
    the enclosure. */
void drawEnclosureShadow (juce::Graphics& g, juce::Rectangle<float> bounds, float radius);

/** One foot switch's recessed base (soft shadow and contact shade) and the foot-switch sprite centred on the
    rectangle, a hair below its middle; darkBody picks the shadows for a dark body. */
void drawFootswitchSpriteBase (juce::Graphics& g, juce::Rectangle<float> foot, float pixelScale, bool darkBody);

/** The body's luminance, 0.299 R + 0.587 G + 0.114 B on 0..255, of the gradient's colour at 0.5 (the first
    stop's colour when there is only one, black when there is none). Below 128 the body counts as dark. */
double bodyLuminance (const juce::ColourGradient& body);

} // namespace tolvane::materials
