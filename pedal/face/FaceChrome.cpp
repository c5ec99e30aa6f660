#include "pedal/face/FaceChrome.h"

#include <algorithm>
#include <cmath>

namespace tolvane::pedal::FaceChrome
{

void paintGround(juce::Graphics& g, float width, float height)
{
    g.setColour(juce::Colours::black);
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, width, height));

    // The plate behind the preset bar, 10 in from the sides.
    g.fillRoundedRectangle(10.0f, 12.0f, width - 20.0f, 40.0f, 12.0f);
    g.drawRoundedRectangle(10.0f, 12.0f, width - 20.0f, 40.0f, 12.0f, 1.0f);
}

void paintGroundAndShadow(juce::Graphics& g, float width, float height, juce::Rectangle<float> pedal, float radius)
{
    paintGround(g, width, height);
    tolvane::materials::drawEnclosureShadow(g, pedal, radius);
}

void paintPresetWell(juce::Graphics& g, const std::vector<juce::Rectangle<int>>& parts)
{
    juce::Rectangle<int> u;
    for (const auto& r : parts)
        if (!r.isEmpty())
            u = u.isEmpty() ? r : u.getUnion(r);
    if (u.isEmpty())
        return;

    const auto x = (float)u.getX(), y = (float)u.getY(), w = (float)u.getWidth(), h = (float)u.getHeight();
    juce::Path pill;
    pill.addRoundedRectangle(x, y, w, h, h / 2.0f);

    juce::ColourGradient body(juce::Colour(0xff020203), x, y, juce::Colour(0xff1d1a24), x, y + h, false);
    body.addColour(0.55, juce::Colour(0xff0a090d));
    g.setGradientFill(body);
    g.fillPath(pill);

    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(pill);
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha((juce::uint8)0xe6), x, y,
                                               juce::Colours::transparentBlack, x, y + 0.6f * h, false));
        g.fillRect(u.toFloat());
    }

    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(juce::roundToInt(x), juce::roundToInt(y + h / 2.0f), juce::roundToInt(w),
                           juce::roundToInt(h / 2.0f));
        juce::ColourGradient sheen(juce::Colours::transparentWhite, x, 0.0f, juce::Colours::transparentWhite, x + w,
                                   0.0f, false);
        sheen.addColour(0.5, juce::Colours::white.withAlpha((juce::uint8)0x4c));
        g.setGradientFill(sheen);
        g.drawRoundedRectangle(x + 0.75f, y + 0.75f, std::max(w - 1.5f, 0.0f), std::max(h - 1.5f, 0.0f),
                               h / 2.0f - 0.75f, 1.2f);
    }

    g.setGradientFill(juce::ColourGradient(juce::Colours::black, x, y - 2.0f,
                                           juce::Colours::white.withAlpha((juce::uint8)0x29), x, y + h + 2.0f, false));
    g.drawRoundedRectangle(x - 1.5f, y - 1.5f, std::max(w + 3.0f, 0.0f), std::max(h + 3.0f, 0.0f), h / 2.0f + 1.5f,
                           1.0f);
}

juce::Path bypassVeilPath(const tolvane::materials::Face& face)
{
    juce::Path veil;
    veil.addRoundedRectangle(face.bounds, face.radius);
    for (const auto& k : face.knobs)
        if (k.alpha >= 0.99f)
        {
            const auto r = std::min(k.bounds.getWidth(), k.bounds.getHeight()) / 2.0f - 1.75f;
            veil.addEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(k.bounds.getCentre()));
        }
    for (size_t i = 0; i < face.feet.size(); ++i)
        if (i >= face.footAlpha.size() || face.footAlpha[i] >= 0.99f)
            veil.addEllipse(juce::Rectangle<float>(43.0f, 43.0f).withCentre(face.feet[i].getCentre()));
    veil.setUsingNonZeroWinding(false); // even-odd: the circles are holes
    return veil;
}

void FootLamp::draw(juce::Graphics& g, juce::Point<float> c, bool on, juce::Colour lit, juce::Colour dark, float glow)
{
    if (on && glow > 0.0f)
    {
        // At glow 1 the stops come to 0xd9, 0x6c and 0x23, the lamp every pedal has always drawn.
        const auto at = [lit](float a)
        { return lit.withAlpha(static_cast<juce::uint8>(std::lround(255.0f * std::clamp(a, 0.0f, 1.0f)))); };
        const float a = 0.85f * glow;
        juce::ColourGradient halo(at(a), c.x, c.y, lit.withAlpha((juce::uint8)0), c.x + 16.5f, c.y, true);
        halo.addColour(0.3, at(a / 2.0f));
        halo.addColour(0.65, at(0.16f * a));
        g.setGradientFill(halo);
        g.fillEllipse(c.x - 16.5f, c.y - 16.5f, 33.0f, 33.0f);
    }
    const juce::Rectangle<float> body(c.x - 4.5f, c.y - 4.5f, 9.0f, 9.0f);
    g.setColour(on ? lit : dark);
    g.fillEllipse(body);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x59));
    g.drawEllipse(body, 0.8f);
    g.setColour(juce::Colours::white.withAlpha((juce::uint8)0x73));
    g.fillEllipse(c.x - 3.42f, c.y - 3.42f, 3.06f, 3.06f);
}

void FootLamp::drawRimmed(juce::Graphics& g, juce::Point<float> c, bool on, juce::Colour lit, juce::Colour dark)
{
    draw(g, c, on, lit, dark);
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)0x40));
    g.drawEllipse({c.x - 4.5f, c.y - 4.5f, 9.0f, 9.0f}, 0.8f);
}

juce::Rectangle<int> updateChipBounds(const std::vector<juce::Rectangle<int>>& feet, int faceWidth)
{
    juce::Rectangle<int> r;
    for (const auto& f : feet)
        if (!f.isEmpty())
            r = r.isEmpty() ? f : r.getUnion(f);
    return {(r.getRight() + faceWidth - 10) / 2 - 32, r.getY() + r.getHeight() / 2 - 14, 64, 28};
}

void layoutPresetBar(
    juce::Component& box, juce::Component& prev, juce::Component& next, juce::Component& menu, int width)
{
    // From the right: the menu button 10 in from the edge, ">" 8 left of it; "<" at 54, then the list up to 4
    // short of ">".
    menu.setBounds(width - 88, 18, 78, 28);
    next.setBounds(width - 122, 18, 26, 28);
    const juce::Rectangle<int> back{54, 18, 26, 28};
    prev.setBounds(back);
    box.setBounds(back.getRight() + 4, 18, next.getX() - 4 - (back.getRight() + 4), 28);
}

void layoutPresetBar820(juce::Component& box, juce::Component& prev, juce::Component& next, juce::Component& menu)
{
    prev.setBounds(20, 20, 24, 24);
    box.setBounds(48, 20, 178, 24);
    next.setBounds(230, 20, 24, 24);
    menu.setBounds(262, 20, 66, 24);
}

void paintFootLamp(juce::Graphics& g, juce::Colour dark, juce::Colour light, std::optional<float> glow)
{
    const auto at = [light](float a)
    { return light.withAlpha(static_cast<juce::uint8>(a <= 0.0f ? 0 : a >= 1.0f ? 255 : std::lround(255.0f * a))); };
    if (glow.has_value() && *glow > 0.0f)
    {
        juce::ColourGradient halo(at(*glow), 180.0f, 630.0f, light.withAlpha(static_cast<juce::uint8>(0)), 196.5f,
                                  630.0f, true);
        halo.addColour(0.3, at(0.5f * *glow));
        halo.addColour(0.65, at(0.16f * *glow));
        g.setGradientFill(halo);
        g.fillEllipse(163.5f, 613.5f, 33.0f, 33.0f);
    }
    g.setColour(glow.has_value() ? light : dark);
    g.fillEllipse(175.5f, 625.5f, 9.0f, 9.0f);
    g.setColour(juce::Colour(0x59000000));
    g.drawEllipse(175.5f, 625.5f, 9.0f, 9.0f, 0.8f);
    g.setColour(juce::Colour(0x73ffffff));
    g.fillEllipse(176.58f, 626.58f, 3.06f, 3.06f);
}

} // namespace tolvane::pedal::FaceChrome
