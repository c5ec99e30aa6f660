#include "framework/light/Light.h"
#include "framework/platform/Environment.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tolvane::light
{

const juce::Colour kBrassHi { 0xffe8cf85 };
const juce::Colour kBrass { 0xffc7a24a };
const juce::Colour kBrassLo { 0xff9a7528 };

juce::uint8 opacityByte (float opacity)
{
    if (! (opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    return (juce::uint8) std::nearbyint (opacity * 255.0f);
}

juce::Colour withOpacity (juce::Colour colour, float opacity) { return colour.withAlpha (opacityByte (opacity)); }

void drawSpaced (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour ink, float centreX,
                 float baselineY, float tracking)
{
    const auto h = font.getHeight();
    const auto n = text.length();

    // Cheap reach test before any font work: a generous box around where the letters can land.
    const auto estimate = (1.25f * h + std::abs (tracking)) * (float) n;
    const auto left = centreX - estimate / 2.0f, top = baselineY - 1.5f * h;
    const auto reach = juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (left), (int) std::floor (top),
                                                                 (int) std::ceil (left + estimate),
                                                                 (int) std::ceil (top + 2.0f * h));
    if (n == 0 || ! g.clipRegionIntersects (reach))
        return;

    // Each letter measured alone, so no kerning between letters.
    std::vector<std::pair<juce::String, float>> letters;
    letters.reserve ((std::size_t) n);
    float width = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto letter = juce::String::charToString (p.getAndAdvance());
        const auto advance = font.getStringWidthFloat (letter);
        width += advance + (letters.empty() ? 0.0f : tracking);
        letters.emplace_back (std::move (letter), advance);
    }

    juce::GlyphArrangement arrangement;
    auto x = centreX - width / 2.0f;
    const auto y = std::nearbyint (baselineY);
    for (const auto& [letter, advance] : letters)
    {
        arrangement.addCurtailedLineOfText (font, letter, x, y, 1.0e10f, false);
        x += advance + tracking;
    }

    const auto alpha = ink.getFloatAlpha();
    const auto r = ink.getFloatRed(), gr = ink.getFloatGreen(), b = ink.getFloatBlue();
    const auto brightness = std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b);
    const auto big = h >= 20.0f;
    const auto d = big ? 1.2f : 0.7f;

    const auto copy = [&] (juce::Colour colour, float offset) {
        g.setColour (colour);
        arrangement.draw (g, juce::AffineTransform::translation (0.0f, offset));
    };

    if (brightness > 0.5f)
    {
        const auto shadow = withOpacity (juce::Colours::black, alpha * (big ? 0.7f : 0.5f));
        copy (shadow, -d);
        if (big)
            copy (shadow, -0.6f);
        copy (withOpacity (juce::Colours::white, alpha * (big ? 0.34f : 0.2f)), d);
    }
    else
    {
        copy (withOpacity (juce::Colours::black, alpha * 0.22f), -d);
        copy (withOpacity (juce::Colours::white, alpha * 0.6f), d);
    }
    copy (ink, 0.0f);
}

void ledBloomA (juce::Graphics& g, float cx, float cy, float r, juce::Colour colour, float intensity)
{
    if (! (intensity > 0.0f))
        return;

    juce::ColourGradient glow (withOpacity (colour, intensity), cx, cy, colour.withAlpha ((juce::uint8) 0), cx + r, cy,
                               true);
    glow.addColour (0.3, withOpacity (colour, 0.5f * intensity));
    glow.addColour (0.65, withOpacity (colour, 0.16f * intensity));
    g.setGradientFill (glow);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
}

void drawHouseMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto R = area.getWidth() / 2.0f - 1.0f;
    if (! (R > 0.0f))
        return;
    const auto centre = area.getCentre();

    // The two cuts, leaning right at the top by 10 degrees.
    const auto lean = juce::AffineTransform::shear (std::tan (-0.17453292f), 0.0f).translated (centre);
    juce::Path clip;
    clip.setUsingNonZeroWinding (false);
    clip.addRectangle (area.getX() - 2.0f, area.getY() - 2.0f, std::max (0.0f, area.getWidth() + 4.0f),
                       std::max (0.0f, area.getHeight() + 4.0f));
    for (const auto x : { -0.225f * R, 0.095f * R })
    {
        juce::Path cut;
        cut.addRectangle (x, -1.2f * R, 0.13f * R, 2.4f * R);
        clip.addPath (cut, lean);
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (clip);
    juce::ColourGradient brass (kBrassHi, area.getTopLeft(), kBrassLo, area.getBottomRight(), false);
    brass.addColour (0.5, kBrass);
    g.setGradientFill (brass);
    juce::Path ring;
    ring.addEllipse (centre.x - R, centre.y - R, 2.0f * R, 2.0f * R);
    g.strokePath (ring, juce::PathStrokeType (0.26f * R));
}

} // namespace tolvane::light

namespace tolvane
{

void drawFaceVersion (juce::Graphics& g, const char* version, juce::Colour ink, float centreX, float baselineY, float)
{
    if (tolvane::environment("TOLVANE_FACE_VERSION_HIDE").startsWithChar('1'))
        return;

    const auto replacement = tolvane::environment("TOLVANE_FACE_VERSION_TEXT");
    const auto text =
        "v" + (replacement.isNotEmpty() ? replacement : juce::String::fromUTF8(version != nullptr ? version : ""));

    constexpr float spacing = 1.2f;
    const juce::Font font (8.0f, juce::Font::plain);

    // Letter by letter, each measured once. The text is walked with its own pointer: indexing a UTF-8 string
    // counts from its start every time, which makes a long replacement text quadratic.
    struct Letter
    {
        juce::String text;
        float width;
    };
    std::vector<Letter> letters;
    float width = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto letter = juce::String::charToString (p.getAndAdvance());
        const auto w = font.getStringWidthFloat (letter);
        width += w + (letters.empty() ? 0.0f : spacing);
        letters.push_back ({ letter, w });
    }

    g.setFont (font);
    g.setColour (ink.withAlpha ((juce::uint8) 0xcc));
    auto x = centreX - width / 2.0f;
    for (const auto& letter : letters)
    {
        g.drawSingleLineText (letter.text, juce::roundToInt (x), juce::roundToInt (baselineY), juce::Justification::left);
        x += letter.width + spacing;
    }
}

} // namespace tolvane
