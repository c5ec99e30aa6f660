// The share chip's look, the knurled knob and the plain letter-spaced lettering of Vornish's face.
#include "framework/materials/Chips.h"
#include "framework/materials/FittedText.h"
#include "plugins/vornish/PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace vornish_ui
{

namespace
{
using tolvane::materials::brighten;
using tolvane::materials::darken;

juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}

juce::Path rounded(juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(r, std::max(corner, 0.0f));
    return p;
}

juce::ColourGradient vertical(float y0, float y1, std::initializer_list<std::pair<double, juce::Colour>> stops)
{
    juce::ColourGradient gradient;
    gradient.point1 = {0.0f, y0};
    gradient.point2 = {0.0f, y1};
    gradient.isRadial = false;
    for (const auto& [at, colour] : stops)
        gradient.addColour(at, colour);
    return gradient;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The chip

ChipButtonLookAndFeel::Layout ChipButtonLookAndFeel::layout(float width, float height, float labelWidth, bool down)
{
    Layout l;
    l.sw = std::max(width - 1.0f, 0.0f);
    l.sh = std::max(height - 2.0f, 0.0f);
    l.radius = 0.5f * l.sh;
    if (l.sw >= labelWidth + 35.2f)
    {
        l.lamp = true;
        l.textArea = {8.5f, 1.0f, std::max(l.sw - 8.0f, 0.0f), l.sh};
    }
    else if (l.sw >= labelWidth + 21.6f)
    {
        l.lamp = true;
        l.textArea = {17.1f, 1.0f, std::max(std::max(l.sw - 16.6f, 0.0f) - 2.0f, 0.0f), l.sh};
    }
    else
        l.textArea = {0.5f, 1.0f, l.sw, l.sh};

    const float kw = std::max(l.sw - 1.6f, 0.0f);
    const float kh = std::max(l.sh - 3.2f, 0.0f);
    l.keyRadius = 0.5f * kh;
    l.key = down ? juce::Rectangle<float>(1.9f, 4.0f, std::max(kw - 1.2f, 0.0f), std::max(kh - 0.8f, 0.0f))
                 : juce::Rectangle<float>(1.3f, 2.6f, kw, kh);
    l.lampY = l.radius - 1.3f + (down ? 1.0f : 0.0f);
    return l;
}

void ChipButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                 bool down)
{
    const auto font = tolvane::materials::chipdetail::labelFont();
    const auto text = button.getButtonText();
    const auto l = layout(static_cast<float>(button.getWidth()), static_cast<float>(button.getHeight()),
                          font.getStringWidthFloat(text), down);
    const float sw = l.sw, sh = l.sh, r = l.radius;
    const juce::Rectangle<float> slot(0.5f, 1.0f, sw, sh);

    // The slot: a lip below, a tinted fill, a shade from the top and a rim dark above and light below.
    g.setColour(alpha(juce::Colours::white, 0xd9));
    g.drawRoundedRectangle(0.5f, 1.8f, sw, sh, r, 1.0f);
    g.setGradientFill(vertical(1.0f, 1.0f + sh, {{0.0, alpha(col::steel4, 0x29)}, {1.0, alpha(col::steel4, 0x14)}}));
    g.fillRoundedRectangle(slot, r);
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(rounded(slot, r));
        g.setGradientFill(vertical(1.0f, 1.0f + 0.45f * sh,
                                   {{0.0, alpha(juce::Colours::black, 0x38)}, {1.0, juce::Colours::transparentBlack}}));
        g.fillRect(slot);
    }
    {
        juce::ColourGradient rim(alpha(juce::Colours::black, 0x66), 0.5f, 1.0f, alpha(juce::Colours::white, 0x8c),
                                 0.5f + sw, 1.0f + sh, false);
        rim.addColour(0.5, juce::Colours::transparentBlack);
        g.setGradientFill(rim);
        g.drawRoundedRectangle(1.0f, 1.5f, std::max(sw - 1.0f, 0.0f), std::max(sh - 1.0f, 0.0f), r - 0.5f, 1.0f);
    }

    const auto lite = brighten(col::steel4, 0.2f);
    const auto& k = l.key;
    const float rk = l.keyRadius;
    if (!down)
    {
        g.setColour(alpha(juce::Colours::black, 0x4c));
        g.fillRoundedRectangle(k.translated(0.0f, 1.3f), rk);
        g.setGradientFill(vertical(k.getY(), k.getBottom(),
                                   {{0.0, brighten(col::steel4, 0.55f)}, {0.45, lite}, {1.0, col::steel4}}));
        g.fillRoundedRectangle(k, rk);
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(rounded(k, rk));
        g.setGradientFill(vertical(k.getY(), k.getY() + 0.42f * k.getHeight(),
                                   {{0.0, alpha(juce::Colours::white, 0x61)}, {1.0, juce::Colours::transparentWhite}}));
        g.drawRoundedRectangle(1.8f, 3.1f, std::max(k.getWidth() - 1.0f, 0.0f), std::max(k.getHeight() - 1.0f, 0.0f),
                               rk - 0.5f, 1.0f);
    }
    else
    {
        g.setGradientFill(vertical(k.getY(), k.getBottom(),
                                   {{0.0, darken(lite, 0.3f)}, {0.45, darken(lite, 0.35f)}, {1.0, darken(col::steel4, 0.25f)}}));
        g.fillRoundedRectangle(k, rk);
    }
    g.setColour(alpha(juce::Colours::black, 0x73));
    g.drawRoundedRectangle(k.getX() + 0.25f, k.getY() + 0.25f, std::max(k.getWidth() - 0.5f, 0.0f),
                           std::max(k.getHeight() - 0.5f, 0.0f), rk, 0.6f);

    if (l.lamp)
    {
        // An unlit dot; it never lights.
        g.setColour(juce::Colour(0x8c3a3c42));
        g.fillRoundedRectangle(9.5f, l.lampY, 4.6f, 4.6f, 2.3f);
    }

    tolvane::materials::chipdetail::qcFit(text, font, l.textArea);
    g.setColour(juce::Colour(0xfffafaf7));
    tolvane::materials::fitted::draw(g, text, font, l.textArea.translated(0.0f, down ? 1.0f : 0.0f),
                                     juce::Justification::centred);
}

// ---------------------------------------------------------------------------------------------------------------
// The knob

LookAndFeel::KnobSize LookAndFeel::knobSize(int width, int height)
{
    const float r = static_cast<float>(std::min(width, height)) / 2.0f - 2.0f;
    const float cap = 0.78f * r;
    return {r, cap, cap - 2.0f};
}

void LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                                   float startAngle, float endAngle, juce::Slider&)
{
    const float cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(y) + static_cast<float>(height) / 2.0f;
    const auto size = knobSize(width, height);
    const float r = size.radius, r2 = size.cap;
    if (r <= 0.0f)
        return;
    const auto at = [cx, cy](float d, float a) { return juce::Point<float>(cx + d * std::sin(a), cy - d * std::cos(a)); };

    constexpr int kWedges = 48;
    for (int i = 0; i < kWedges; ++i)
    {
        const float a0 = static_cast<float>(i) * juce::MathConstants<float>::twoPi / kWedges;
        const float a1 = static_cast<float>(i + 1) * juce::MathConstants<float>::twoPi / kWedges;
        juce::Path wedge;
        wedge.addTriangle({cx, cy}, at(r, a0), at(r, a1));
        g.setColour(i % 2 == 0 ? col::steel2 : col::steel3);
        g.fillPath(wedge);
    }
    g.setColour(alpha(juce::Colours::black, 0x66));
    g.drawEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r, 1.0f);

    juce::ColourGradient cap(col::steel1, cx, cy - 0.5f * r2, col::steel4, cx, cy + r2, false);
    cap.addColour(0.55, col::steel2);
    g.setGradientFill(cap);
    g.fillEllipse(cx - r2, cy - r2, 2.0f * r2, 2.0f * r2);
    g.setColour(alpha(juce::Colours::white, 0x40));
    g.drawEllipse(cx - r2 + 1.0f, cy - r2 + 1.0f, 2.0f * r2 - 2.0f, 2.0f * r2 - 2.0f, 1.2f);

    // The flame mark stays at the top whatever the value.
    g.setGradientFill(juce::ColourGradient(col::flame1, cx, cy - r - 1.0f, col::flame3, cx, cy - r + 6.0f, false));
    g.fillRoundedRectangle(cx - 1.5f, cy - r - 1.0f, 3.0f, 7.0f, 1.5f);

    juce::Path pointer;
    pointer.addRoundedRectangle(-1.5f, 2.0f - r2, 3.0f, r2 - 2.0f, 1.5f);
    const float angle = startAngle + position * (endAngle - startAngle);
    g.setColour(col::ink);
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(cx, cy));
}

// ---------------------------------------------------------------------------------------------------------------
// Lettering

void drawSpaced(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                float centreX, float baselineY, float spacing)
{
    const float h = font.getHeight();
    const int n = text.length();
    if (n == 0)
        return;
    const float estimate = (1.25f * h + std::abs(spacing)) * static_cast<float>(n);
    const float left = centreX - estimate / 2.0f, top = baselineY - 1.3f * h;
    const auto reach = juce::Rectangle<int>::leftTopRightBottom(
        static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)),
        static_cast<int>(std::ceil(left + estimate)), static_cast<int>(std::ceil(top + 1.8f * h)));
    if (!g.clipRegionIntersects(reach))
        return;

    g.setFont(font);
    g.setColour(colour);
    float total = spacing * static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i)
        total += font.getStringWidthFloat(juce::String::charToString(text[i]));
    float x = centreX - total / 2.0f;
    const float baseline = static_cast<float>(juce::roundToInt(baselineY));
    for (int i = 0; i < n; ++i)
    {
        const auto letter = juce::String::charToString(text[i]);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, letter, x, baseline);
        glyphs.draw(g);
        x += font.getStringWidthFloat(letter) + spacing;
    }
}

} // namespace vornish_ui
