#pragma once

// The pedal faces' small pictures: knob ring and cap, foot switch and screw, each decoded once from its
// embedded PNG and resampled once per pixel size, and the repeating cast grain of the enclosure.
//
// Message thread only: the caches are not locked.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <vector>

namespace tolvane::sprites
{

/** The embedded sprite pictures. The knob pictures are framed so that a knob of nominal diameter 150 pixels
    fills the 158-pixel picture: for a ring whose outer edge lies on radius r, ask for size 2r x 158 / 150. */
enum Which
{
    KnobRing = 0,   // 158 x 158: the knurled black skirt, opaque between radii 57 and 75
    KnobCap = 1,    // 158 x 158: black cap of radius 57 with a cream pointer at twelve o'clock
    Footswitch = 2, // 168 x 168: chrome foot switch seen from above, opaque to radius 65
    Screw = 3       // 54 x 54: black cross-head screw head of radius 23
};

/** The picture resampled to size x size pixels (premultiplied ARGB; sizes below 1 become 1). The same pair
    always returns the same image object, valid until exit. */
const juce::Image& scaled (Which which, int size);

/** As above for an identifier given as a number; values outside 0..3 are a caller's mistake (asserted) and
    are clamped into range. */
const juce::Image& scaled (int which, int size);

/** Draws the sprite centred on `centre` (caller's units) at `diameter` units, resampled for `pixelScale`
    physical pixels a unit. Unrotated sprites (|angle| < 1e-6) land on whole physical pixels; others turn
    clockwise by `angle` radians about the centre. Leaves the opacity at 1 and the resampling quality high. */
void draw (juce::Graphics& g, Which which, juce::Point<float> centre, float diameter, float pixelScale, float angle,
           float opacity = 1.0f);

/** The knob cap, fully opaque: what the knob looks draw over the enclosure's ring. */
void draw (juce::Graphics& g, juce::Point<float> centre, float diameter, float pixelScale, float angle);

/** A repeating grid of grey deviations (grey - 128 for the stock tile), row by row. */
struct PlateGrainTile
{
    int width = 0, height = 0;
    std::vector<float> values;

    float at (int x, int y) const { return values[(std::size_t) (y * width + x)]; }
};

/** The stock grain tile, 310 x 210, values about -15..+28. */
const PlateGrainTile& plateGrain();

/** The grain tile resampled by `scale` with wrap-around (so it still repeats without seams), at least 8 x 8;
    scales within 0.01 of 1 give the stock tile. Cached per thousandth of scale. */
const PlateGrainTile& plateGrainAt (float scale);

namespace detail
{
/** One filter tap: source index and weight. */
struct Tap
{
    int index;
    float weight;
};

/** The taps of a wrap-around resampler from n to N samples, one list per destination index: an area average
    when shrinking, linear interpolation when growing; indices wrap into 0..n-1. Empty when N is 0. */
std::vector<std::vector<Tap>> wrapTaps (int n, int N);

/** A new width x height image resampled from `source` with a separable Lanczos-3 filter (widened when
    shrinking), premultiplied ARGB with no colour channel above its alpha. An invalid source gives a
    transparent image; a size below 1 gives an invalid image. */
juce::Image lanczosRescale (const juce::Image& source, int width, int height);

/** The decoded picture itself, before any resampling (a transparent 1 x 1 image if it cannot be decoded). */
const juce::Image& source (Which which);

/** Draws an image whose pixels are physical pixels, top-left at (round(centre.x x pixelScale - width / 2),
    round(centre.y x pixelScale - height x verticalAnchor)), halves away from zero, at the given opacity. */
void drawSnapped (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float pixelScale,
                  float verticalAnchor = 0.5f, float opacity = 1.0f);

/** A sprite's size in physical pixels: at least 1, halves rounded to even. */
int pixelSize (double size);
} // namespace detail

namespace data
{
extern const unsigned char knob_ring_png[];
extern const std::size_t knob_ring_png_size;
extern const unsigned char knob_cap_png[];
extern const std::size_t knob_cap_png_size;
extern const unsigned char footswitch_png[];
extern const std::size_t footswitch_png_size;
extern const unsigned char screw_png[];
extern const std::size_t screw_png_size;
extern const unsigned char plate_grain_png[];
extern const std::size_t plate_grain_png_size;
} // namespace data

} // namespace tolvane::sprites
