#include "framework/materials/Enclosure.h"

#include "framework/light/Light.h"
#include "framework/sprites/Sprites.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tolvane::materials
{
namespace
{
using light::opacityByte;
using light::withOpacity;

juce::Colour black (int alpha) { return juce::Colours::black.withAlpha ((juce::uint8) alpha); }
juce::Colour black (float opacity) { return withOpacity (juce::Colours::black, opacity); }
juce::Colour white (float opacity) { return withOpacity (juce::Colours::white, opacity); }
const juce::Colour transparentBlack { 0x00000000 };

/** A scale the drawing can divide by: anything not positive and finite counts as 1. */
float usableScale (float pixelScale)
{
    return (pixelScale > 0.0f && std::isfinite (pixelScale)) ? pixelScale : 1.0f;
}

juce::Path roundedRectangle (float x, float y, float w, float h, float corner)
{
    juce::Path path;
    path.addRoundedRectangle (x, y, w, h, std::max (0.0f, corner));
    return path;
}

/** A one-unit outline of a rounded rectangle; an empty rectangle draws nothing. */
void strokeRoundedRectangle (juce::Graphics& g, float x, float y, float w, float h, float corner)
{
    if (w <= 0.0f || h <= 0.0f)
        return;
    g.strokePath (roundedRectangle (x, y, w, h, corner),
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void fillCircle (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

void fillBody (juce::Graphics& g, const Face& face)
{
    const auto shape = roundedRectangle (face.bounds.getX(), face.bounds.getY(), face.bounds.getWidth(),
                                         face.bounds.getHeight(), face.radius);
    const auto stops = face.body.getNumColours();
    if (stops == 0)
        return; // no body colour given: nothing to fill with
    if (stops == 1)
        g.setColour (face.body.getColour (0)); // JUCE needs two stops for a gradient
    else
        g.setGradientFill (face.body);
    g.fillPath (shape);
}

//==============================================================================
// The grain image depends only on its pixel size, the grain tile and the body's luminance, so it is kept
// between paints; a face repainting at one size reuses it.

struct GrainKey
{
    int width, height;
    const sprites::PlateGrainTile* tile;
    double luminance;
    bool dark;

    bool operator== (const GrainKey& other) const
    {
        return std::tie (width, height, tile, luminance, dark)
               == std::tie (other.width, other.height, other.tile, other.luminance, other.dark);
    }
};

juce::Image buildGrain (const GrainKey& key)
{
    juce::Image image (juce::Image::ARGB, key.width, key.height, true);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto& tile = *key.tile;
    const auto k = key.dark ? 408.0 : 153.0;
    const auto toWhite = k / std::max (255.0 - key.luminance, 1.0);
    const auto toBlack = k / std::max (key.luminance, 1.0);

    for (int y = 0; y < key.height; ++y)
    {
        const auto ty = y % tile.height;
        for (int x = 0; x < key.width; ++x)
        {
            const auto v = (double) tile.at (x % tile.width, ty);
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            if (v > 0)
            {
                const auto u = (juce::uint8) std::clamp (std::nearbyint (v * toWhite), 0.0, 255.0);
                pixel->setARGB (u, u, u, u);
            }
            else
            {
                const auto u = (juce::uint8) std::clamp (std::nearbyint (-v * toBlack), 0.0, 255.0);
                pixel->setARGB (u, 0, 0, 0);
            }
        }
    }
    return image;
}

const juce::Image& grainImage (const GrainKey& key)
{
    // A few recent sizes: a face shown on two screens, or two faces of different bodies, keep theirs.
    struct Entry
    {
        GrainKey key;
        juce::Image image;
    };
    static std::vector<Entry> recent;
    constexpr std::size_t kept = 6;

    if (const auto found = std::find_if (recent.begin(), recent.end(), [&] (const Entry& e) { return e.key == key; });
        found != recent.end())
    {
        std::rotate (recent.begin(), found, found + 1); // most recent first
        return recent.front().image;
    }
    if (recent.size() >= kept)
        recent.pop_back();
    recent.insert (recent.begin(), Entry { key, buildGrain (key) });
    return recent.front().image;
}

void drawGrain (juce::Graphics& g, const Face& face, float pixelScale, double luminance, bool dark)
{
    const auto& b = face.bounds;
    const GrainKey key { sprites::detail::pixelSize ((double) pixelScale * b.getWidth()),
                         sprites::detail::pixelSize ((double) pixelScale * b.getHeight()),
                         &sprites::plateGrainAt (pixelScale / 2.0f), luminance, dark };
    g.setOpacity (1.0f);
    g.drawImageTransformed (grainImage (key),
                            juce::AffineTransform::scale (1.0f / pixelScale).translated (b.getX(), b.getY()), false);
}

void drawVignette (juce::Graphics& g, const Face& face, bool dark)
{
    const auto& b = face.bounds;
    const auto cx = b.getX() + b.getWidth() / 2.0f, cy = b.getY() + 0.42f * b.getHeight();
    const auto rim = 0.96f * std::hypot (b.getWidth() / 2.0f, b.getHeight() / 2.0f);
    juce::ColourGradient shade (transparentBlack, cx, cy, black (dark ? 0x66 : 0x17), cx + rim, cy, true);
    shade.addColour (0.4, transparentBlack);
    g.setGradientFill (shade);
    g.fillRect (b);
}

void drawBevel (juce::Graphics& g, const Face& face, bool dark)
{
    const auto& b = face.bounds;
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight(), r = face.radius;
    const auto rings = dark ? 6 : 5;
    const auto n = (float) rings;

    const auto diagonal = [&] (juce::Colour from, juce::Colour to) {
        return juce::ColourGradient (from, x, y, to, x + w, y + h, false);
    };

    for (int j = 0; j < rings; ++j)
    {
        const auto d = (float) j + 0.5f;
        // Strongest a quarter of the way in.
        const auto strength = std::clamp (1.0f - std::pow (std::abs (d / n - 0.25f) / 0.75f, 1.3f), 0.0f, 1.0f);
        const auto ring = [&] { strokeRoundedRectangle (g, x + d, y + d, std::max (0.0f, w - 2 * d), std::max (0.0f, h - 2 * d), r - d); };

        if (dark)
        {
            auto lit = diagonal (white (0.46f * strength), white (0.12f * strength));
            lit.addColour (0.5, white (0.45f * (0.46f * strength + 0.12f * strength)));
            g.setGradientFill (lit);
            ring();

            auto shade = diagonal (transparentBlack, black (0.3f * (1.0f - strength) + 0.1f));
            shade.addColour (0.45, transparentBlack);
            g.setGradientFill (shade);
            ring();
        }
        else
        {
            auto lit = diagonal (white (0.7f * strength), black (0.16f * (1.0f - strength) + 0.04f));
            lit.addColour (0.5, black (0.05f * (1.0f - strength) + 0.02f));
            g.setGradientFill (lit);
            ring();
        }
    }

    g.setColour (black (dark ? 0x8c : 0x29));
    strokeRoundedRectangle (g, x + n, y + n, std::max (0.0f, w - 2 * n), std::max (0.0f, h - 2 * n), r - n);
    g.setColour (black (dark ? 0xcc : 0x59));
    strokeRoundedRectangle (g, x + 0.5f, y + 0.5f, std::max (0.0f, w - 1), std::max (0.0f, h - 1), r - 0.5f);

    const auto sheenWidth = w - 1.2f * r, sheenHeight = 0.6f * n - 1.0f;
    if (sheenWidth > 0 && sheenHeight > 0)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) (dark ? 0x47 : 0xe6)), 0.0f,
                                                 y + 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f,
                                                 y + 0.6f * n, false));
        g.fillRect (x + 0.6f * r, y + 1.0f, sheenWidth, sheenHeight);
    }
}

void drawGloss (juce::Graphics& g, const Face& face)
{
    const auto& b = face.bounds;
    constexpr float tall = 180.0f;
    juce::ColourGradient gloss (juce::Colour (0x1affffff), 0.0f, b.getY(), juce::Colour (0x00ffffff), 0.0f,
                                b.getY() + tall, false);
    gloss.addColour (0.18, juce::Colour (0x06ffffff));
    g.setGradientFill (gloss);
    g.fillPath (roundedRectangle (b.getX(), b.getY(), b.getWidth(), tall, face.radius));
}

/** A layer at `alpha` clipped to `clip`, around `draw`; opaque enough and it draws directly. */
template <typename Draw>
void withLayer (juce::Graphics& g, float alpha, juce::Rectangle<int> clip, Draw&& draw)
{
    if (! (alpha < 0.99f))
    {
        draw();
        return;
    }
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (clip);
    g.beginTransparencyLayer (alpha);
    draw();
    g.endTransparencyLayer();
}

int rounded (float v) { return (int) std::nearbyint (v); }

void drawKnob (juce::Graphics& g, const Face& face, const FaceKnob& knob, float pixelScale, bool dark)
{
    const auto centre = knob.bounds.getCentre();
    const auto cx = centre.x, cy = centre.y;
    const auto R = std::min (knob.bounds.getWidth(), knob.bounds.getHeight()) / 2.0f - 2.0f;
    const juce::Rectangle<int> clip (rounded (cx - R - 16), rounded (cy - R - 16), rounded (2 * R + 40), rounded (2 * R + 32));

    withLayer (g, knob.alpha, clip, [&] {
        // Well shadow: soft steps down to the right, then a tight contact shade.
        const auto m = dark ? 1.0f : 0.33f;
        static constexpr std::pair<float, float> steps[] { { 6.5f, 0.09f }, { 5.2f, 0.15f }, { 3.9f, 0.21f }, { 2.6f, 0.27f }, { 1.3f, 0.33f } };
        for (const auto& [spread, alpha] : steps)
            fillCircle (g, cx + 0.35f * spread, cy + 0.6f * spread + 2.5f, R + spread, black (alpha * m));
        fillCircle (g, cx, cy + 1.7f, R + 0.5f, black (0.55f * m));

        // Ring: the sprite's outer edge (radius 75 of 158 pixels) on radius R.
        const auto size = sprites::detail::pixelSize (2.0 * R * 158.0 / 150.0 * pixelScale);
        sprites::detail::drawSnapped (g, sprites::scaled (sprites::KnobRing, size), centre, pixelScale);

        if (! knob.scale)
            return;

        const auto arcRadius = R + 6.5f;
        juce::Path arc;
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, knob.startAngle, knob.endAngle, true);
        g.setColour (face.scaleInk.withAlpha ((juce::uint8) 0x99));
        g.strokePath (arc, juce::PathStrokeType (0.9f));

        for (int i = 0; i <= 10; ++i)
        {
            const auto major = i % 5 == 0;
            const auto inwards = major ? 2.0f : 1.0f, outwards = major ? 3.0f : 1.8f;
            const auto theta = knob.startAngle + (float) i / 10.0f * (knob.endAngle - knob.startAngle);
            const auto sx = std::sin (theta), sy = -std::cos (theta);
            g.setColour (withOpacity (face.scaleInk, major ? 1.0f : 0.72f));
            g.drawLine (cx + (arcRadius - inwards) * sx, cy + (arcRadius - inwards) * sy, cx + (arcRadius + outwards) * sx,
                        cy + (arcRadius + outwards) * sy, major ? 1.4f : 1.0f);
        }
    });
}
} // namespace

//==============================================================================
double bodyLuminance (const juce::ColourGradient& body)
{
    const auto stops = body.getNumColours();
    juce::Colour colour;
    if (stops == 1)
        colour = body.getColour (0);
    else if (stops > 1)
    {
        // Between the two stops around 0.5; the end colours beyond the first and last stop.
        int above = 0;
        while (above < stops && body.getColourPosition (above) < 0.5)
            ++above;
        if (above == 0)
            colour = body.getColour (0);
        else if (above == stops)
            colour = body.getColour (stops - 1);
        else
        {
            const auto p0 = body.getColourPosition (above - 1), p1 = body.getColourPosition (above);
            colour = body.getColour (above - 1).interpolatedWith (body.getColour (above), (float) ((0.5 - p0) / (p1 - p0)));
        }
    }
    // In whole thousandths, so that grey 128 comes out as exactly 128.
    return (299 * colour.getRed() + 587 * colour.getGreen() + 114 * colour.getBlue()) / 1000.0;
}

void addFoot (Face& face, const juce::Component& editor, const juce::Component& foot, juce::Point<float>)
{
    // Every face sits its plate at (10, 60) in the editor, so the shift into face units is fixed.
    face.feet.push_back (editor.getLocalArea (&foot, foot.getLocalBounds().toFloat()).translated (-10.0f, -60.0f));
    face.footAlpha.resize (face.feet.size() - 1, 1.0f);
    face.footAlpha.push_back (foot.getAlpha());
}

void drawEnclosureShadow (juce::Graphics& g, juce::Rectangle<float> b, float radius)
{
    // Each layer steps 1.5 units in on the sides, 0.75 down from the top, 2.25 up from the bottom.
    static constexpr juce::uint8 alphas[] = { 0x09, 0x0e, 0x12, 0x16, 0x1a, 0x1f };
    for (int k = 0; k < 6; ++k)
    {
        const auto step = static_cast<float> (k);
        g.setColour (juce::Colours::black.withAlpha (alphas[k]));
        g.fillRoundedRectangle (b.getX() - 9.0f + 1.5f * step, b.getY() - 2.0f + 0.75f * step,
                                b.getWidth() + 18.0f - 3.0f * step, b.getHeight() + 18.0f - 3.0f * step,
                                radius + 9.0f - 1.5f * step);
    }
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.fillRoundedRectangle (b.getX() - 0.8f, b.getY() + 0.7f, b.getWidth() + 1.6f, b.getHeight() + 1.6f, radius + 0.8f);
}

void drawPedalChrome (juce::Graphics& g, const Face& face, float pixelScale)
{
    pixelScale = usableScale (pixelScale);
    const auto luminance = bodyLuminance (face.body);
    const auto dark = luminance < 128.0;
    const auto& b = face.bounds;

    if (face.paintBody)
        fillBody (g, face);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (roundedRectangle (b.getX(), b.getY(), b.getWidth(), b.getHeight(), face.radius));
        if (face.grain)
            drawGrain (g, face, pixelScale, luminance, dark);
        if (face.vignette)
            drawVignette (g, face, dark);
        if (face.bevel)
            drawBevel (g, face, dark);
    }

    if (face.gloss && dark)
        drawGloss (g, face);

    for (const auto& knob : face.knobs)
        drawKnob (g, face, knob, pixelScale, dark);

    for (std::size_t i = 0; i < face.feet.size(); ++i)
    {
        const auto& foot = face.feet[i];
        const auto alpha = i < face.footAlpha.size() ? face.footAlpha[i] : 1.0f;
        const juce::Rectangle<int> clip (rounded (foot.getX() - 14), rounded (foot.getY() - 14),
                                         rounded (std::max (0.0f, foot.getWidth() + 28)),
                                         rounded (std::max (0.0f, foot.getHeight() + 28)));
        withLayer (g, alpha, clip, [&] { drawFootswitchSpriteBase (g, foot, pixelScale, dark); });
    }

    if (face.screws)
    {
        const auto& screw = sprites::scaled (sprites::Screw, sprites::detail::pixelSize (28.125 * pixelScale));
        const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
        for (const auto corner : { juce::Point<float> { x + 26, y + 26 }, { x + w - 26, y + 26 }, { x + 26, y + h - 26 },
                                   { x + w - 26, y + h - 26 } })
            sprites::detail::drawSnapped (g, screw, corner, pixelScale);
    }
}

void drawFootswitchSpriteBase (juce::Graphics& g, juce::Rectangle<float> foot, float pixelScale, bool darkBody)
{
    pixelScale = usableScale (pixelScale);
    const auto centre = foot.getCentre();
    const auto cx = centre.x, cy = centre.y;
    const auto R = std::min (foot.getWidth(), foot.getHeight()) / 2.0f;

    if (darkBody)
    {
        static constexpr std::pair<float, int> steps[] { { 7.0f, 0x14 }, { 5.6f, 0x26 }, { 4.2f, 0x38 }, { 2.8f, 0x4a }, { 1.4f, 0x5c } };
        for (const auto& [spread, alpha] : steps)
            fillCircle (g, cx + 0.5f * spread, cy + 2.5f + 0.9f * spread, R + spread, black (alpha));
    }
    else
    {
        const auto sx = cx + 0.5f, sy = cy + 3.0f, rim = R + 7.0f;
        juce::ColourGradient shadow (black (0x33), sx, sy, transparentBlack, sx + rim, sy, true);
        shadow.addColour (0.62, black (0x1f));
        g.setGradientFill (shadow);
        g.fillEllipse (sx - rim, sy - rim, 2.0f * rim, 2.0f * rim);
    }

    g.setColour (black (darkBody ? 0x80 : 0x4c));
    g.fillEllipse (cx - R + 0.5f, cy - R + 2.0f, 2.0f * R - 1.0f, 2.0f * R);

    // 602 / 11 face units whatever the rectangle's size; 55 / 112 of it above the centre.
    const auto size = sprites::detail::pixelSize (54.727272 * pixelScale);
    sprites::detail::drawSnapped (g, sprites::scaled (sprites::Footswitch, size), centre, pixelScale, 0.4910714f);
}

} // namespace tolvane::materials
