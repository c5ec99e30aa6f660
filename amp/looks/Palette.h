#pragma once

// Vantrel's colours, accents, brass pictures and the face's sans-serif lettering helpers. Everything here is
// constant or stateless except the scaled-picture cache, which belongs to the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>

namespace vantrel_ui
{

/** Colours of the backline skin and of the texts drawn on it. */
namespace col
{
inline const juce::Colour body1{0xff17281f};
inline const juce::Colour body2{0xff102019};
inline const juce::Colour body3{0xff071310};
inline const juce::Colour bone{0xffece4d3};
inline const juce::Colour label{0xffd9d4cc};
inline const juce::Colour faint{0xff6a6a70};
inline const juce::Colour ledwhite{0xfff6eccb};
inline const juce::Colour plateInk{0xff20261e};
} // namespace col

/** The face's brass and amber. */
namespace brass
{
inline const juce::Colour b1{0xfff2d489};
inline const juce::Colour b2{0xffc39b46};
inline const juce::Colour b3{0xff6f5320};
inline const juce::Colour amber1{0xffffd98a};
inline const juce::Colour amber2{0xffff9d2e};
} // namespace brass

namespace bk::ink
{
inline const juce::Colour title{0xffefe7d4};
inline const juce::Colour teal{0xff8fd1b5};
inline const juce::Colour caption{0xffd8b46a};
inline const juce::Colour label{0xffeae3d2};
inline const juce::Colour value{0xffe3c47c};
inline const juce::Colour name{0xfff2ebd9};
inline const juce::Colour meta{0xff9d9a90};
inline const juce::Colour door{0xffecdcb8};
} // namespace bk::ink

/** Gold at alpha 0x59: the thin rules of tiles, stages and the amp screen. */
inline const juce::Colour kRule{0x59d4b268};

/** Gold without alpha: the outlines of pills, chips and tiles. */
inline const juce::Colour kGold{0xffd4b268};

/** The three colours a panel or chip is tinted with, light to dark. Copied by value. */
struct Accent
{
    juce::Colour light{0xff8fd8b4};
    juce::Colour mid{0xff3f9e77};
    juce::Colour dark{0xff14493a};
};

/** The default accent, or the three colours of TOLVANE_VANTREL_PALETTE: exactly three comma-separated
    pieces, each read as hexadecimal ARGB ignoring every character that is not a hex digit (so "#", "0x" and
    spaces make no difference; six digits give a transparent colour, an empty piece transparent black). Any
    other number of pieces gives the defaults. Reads the environment on every call. */
Accent accent();

/** The brass accent: the split chip's first accent and the face's panel accent. */
Accent brassAccent();

namespace bk
{
/** The default sans-serif face at font height `size` (the embedded fonts keep heights meaning what the
    layouts were designed for), bold or plain. */
juce::Font sans(float size, bool bold);

/** Width of `text` set letter by letter (no kerning) with `tracking` between letters; 0 for "". */
float spacedWidth(const juce::String& text, const juce::Font& font, float tracking);

/** The face's rule for a text whose length varies and that must keep to its box: its size shrinks in steps of
    `kShrinkStep` down to `kShrinkFloor` of the size it was designed at; a text still too wide at the floor is cut
    and ends with an ellipsis, at the floor. The nameplates, the pills and the other fitted texts follow it. */
inline constexpr float kShrinkStep = 0.05f;
inline constexpr int kShrinkSteps = 6;
inline constexpr float kShrinkFloor = 1.0f - kShrinkStep * (float)kShrinkSteps;

/** How a one-line text is set by that rule. */
struct LineFit
{
    float scale = 1.0f; ///< the size factor, 1 down to `kShrinkFloor`
    juce::String text;  ///< the text to draw: whole, or cut and ending with an ellipsis
    bool cut = false;
};

/** Fits `text` into `room` by the rule above; `widthAt(text, scale)` measures a text at a size factor. A room
    that holds not even the ellipsis gives an empty text. */
LineFit fitLine(const juce::String& text, float room, const std::function<float(const juce::String&, float)>& widthAt);

/** Draws `text` letter by letter, centred on centreX on the baseline, each letter on whole units. */
void plainSpaced(juce::Graphics& g,
                 const juce::String& text,
                 const juce::Font& font,
                 juce::Colour colour,
                 float centreX,
                 float baselineY,
                 float tracking);

/** The two brass pictures. */
enum class Brass
{
    knob = 0, // 316 x 316, edge at radius 150
    fader = 1 // 136 x 72
};

/** The picture resampled to max(1, width) x max(1, height) pixels, premultiplied ARGB, cached under
    (which, width, height) as asked. The cache holds at most 49 sizes and is emptied whole when a 50th is
    asked for; the returned image is a counted handle and stays usable after that. A picture that cannot be
    decoded gives a null image. Message thread only. */
juce::Image brassScaled(Brass which, int width, int height);

namespace detail
{
/** How many scaled pictures the cache holds now. */
std::size_t brassCacheEntries();
} // namespace detail
} // namespace bk

/** The embedded brass pictures (resources/amp). */
namespace brass_data
{
extern const unsigned char brass_knob_png[];
extern const std::size_t brass_knob_png_size;
extern const unsigned char brass_fader_png[];
extern const std::size_t brass_fader_png_size;
} // namespace brass_data

/** The embedded wood picture (resources/amp), a 1080 x 2058 baseline JPEG. */
namespace art
{
extern const unsigned char verawood_jpg[];
extern const std::size_t verawood_jpg_size;

inline constexpr const unsigned char* verawoodJpg = verawood_jpg;
inline const std::size_t& verawoodJpgSize = verawood_jpg_size;
} // namespace art

} // namespace vantrel_ui
