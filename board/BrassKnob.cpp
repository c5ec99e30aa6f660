// The tiles' knob look: the marks over the knob picture and the complete brass knob.
#include "board/BrassKnob.h"
#include "board/RusticArt.h"
#include "board/TilePalette.h"

#include <algorithm>
#include <cmath>

namespace pimmet_ui
{
namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

juce::Point<float> direction(float angle)
{
    return {std::sin(angle), -std::cos(angle)};
}

/** A pill of width `width` from y = `top` to y = `bottom` (negative: above the centre), rotated by `angle` about
    the origin and moved to `centre`. */
juce::Path pill(float width, float top, float bottom, float angle, juce::Point<float> centre)
{
    juce::Path path;
    path.addRoundedRectangle(-width / 2.0f, top, width, bottom - top, width / 2.0f);
    path.applyTransform(juce::AffineTransform::rotation(angle).translated(centre));
    return path;
}
} // namespace

BrassKnob::BrassKnob()
{
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

BrassKnob::~BrassKnob() = default;

void BrassKnob::drawRotarySlider(juce::Graphics& g,
                                 int x,
                                 int y,
                                 int width,
                                 int height,
                                 float sliderPos,
                                 float startAngle,
                                 float endAngle,
                                 juce::Slider&)
{
    const juce::Point<float> c{static_cast<float>(x) + static_cast<float>(width) / 2.0f,
                               static_cast<float>(y) + static_cast<float>(height) / 2.0f};
    const float m = static_cast<float>(std::min(width, height));
    const float a = startAngle + sliderPos * (endAngle - startAngle);

    if (overArt && gRustic.loaded())
    {
        const float R = m / 2.0f * 43.0f / 44.0f;
        g.setColour(juce::Colour(darkTicks ? 0xc83a2812u : 0xc8e1cda5u));
        for (int i = 0; i <= 6; ++i)
        {
            const auto d = direction(startAngle + static_cast<float>(i) * (endAngle - startAngle) / 6.0f);
            g.drawLine(juce::Line<float>(c + d * (0.86f * R), c + d * (0.95f * R)), 0.035f * R);
        }
        if (snapshotBase())
            return;
        const float p = 0.084f * R;
        g.setColour(juce::Colour(0x59000000));
        g.fillPath(pill(p, -0.65f * R, -0.16f * R, a, c + juce::Point<float>(0.02f * R, 0.03f * R)));
        g.setColour(juce::Colour(0xebece4d0));
        g.fillPath(pill(p, -0.65f * R, -0.16f * R, a, c));
        return;
    }

    const float r = m / 2.0f - 3.0f;
    g.setColour(juce::Colour(0xff181614));
    g.fillEllipse(c.x - r - 2.0f, c.y - r - 2.0f, 2.0f * (r + 2.0f), 2.0f * (r + 2.0f));

    juce::ColourGradient body(col::brass1, c.x - 0.4f * r, c.y - 0.5f * r, col::brass3, c.x + 0.6f * r, c.y + r, true);
    body.addColour(0.55, col::brass2);
    g.setGradientFill(body);
    g.fillEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    g.setColour(juce::Colour(0xff4c3a16));
    g.drawEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r, 1.0f);

    g.setColour(juce::Colour(0x995a451c));
    for (int i = 0; i < 8; ++i)
    {
        const auto d = direction(static_cast<float>(i) * kPi / 4.0f);
        g.drawLine(juce::Line<float>(c + d * (0.8f * r), c + d * (0.98f * r)), 1.2f);
    }

    g.setColour(juce::Colour(0x592a2113));
    g.fillEllipse(c.x - 0.5f * r, c.y - 0.5f * r, r, r);

    g.setColour(col::cream);
    g.fillPath(pill(0.11f * r, -0.82f * r, -0.04f * r, a, c));

    g.setColour(juce::Colour(0x22ffffff));
    g.fillEllipse(c.x - 0.55f * r, c.y - 0.7f * r, 0.7f * r, 0.55f * r);
}

} // namespace pimmet_ui
