#include "amp/looks/KnobLook.h"

#include "amp/looks/Palette.h"
#include "framework/light/Light.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel_ui::bk
{

KnobLook::KnobLook()
{
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

void KnobLook::drawRotarySlider(juce::Graphics& g,
                                int x,
                                int y,
                                int width,
                                int height,
                                float sliderPos,
                                float startAngle,
                                float endAngle,
                                juce::Slider& slider)
{
    // A disabled knob, or one in a disabled panel, draws every layer faded.
    const auto t = slider.isEnabled() ? 1.0f : 0.38f;
    const auto ink = [t](juce::uint32 rgb, float alpha)
    { return tolvane::light::withOpacity(juce::Colour(0xff000000 | rgb), alpha * t); };

    const auto m = (float)std::min(width, height);
    const auto cx = (float)x + (float)width / 2.0f, cy = (float)y + (float)height / 2.0f;
    const auto R = m * 0.8426966f * 0.5f;
    const auto s = R / 75.0f;
    const auto at = [cx, cy](float r, float a)
    { return juce::Point<float>(cx + r * std::sin(a), cy - r * std::cos(a)); };

    // Drop shadow: overlapping discs darken towards the middle.
    g.setColour(ink(0x000000, 0.13f));
    for (const auto k : {1.0f, 1.05f, 1.10f, 1.15f})
        g.fillEllipse(cx - k * R, cy + 0.1f * R - k * R, 2.0f * k * R, 2.0f * k * R);

    // Printed scale: arc and eleven ticks.
    const auto scaleInk = ink(0xded6c4, 0.66f);
    juce::Path arc;
    arc.addCentredArc(cx, cy, R + 7.0f * s, R + 7.0f * s, 0.0f, startAngle, endAngle, true);
    g.setColour(scaleInk);
    g.strokePath(arc, juce::PathStrokeType(1.25f * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    for (int i = 0; i <= 10; ++i)
    {
        const auto a = startAngle + (float)i * (endAngle - startAngle) / 10.0f;
        const auto major = i % 5 == 0;
        g.drawLine(juce::Line<float>(at(R + (major ? 3.5f : 5.0f) * s, a), at(R + (major ? 12.0f : 9.5f) * s, a)),
                   (major ? 1.75f : 1.25f) * s);
    }

    // The brass picture, resampled for the device pixels it covers and put on whole device pixels.
    const auto d = m * 158.0f / 178.0f;
    const auto k = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto n = (int)std::round(d * k);
    // A box with no room for the knob draws no picture (not even the 1-pixel smallest one).
    if (n >= 1 && !g.isClipEmpty())
    {
        const auto picture = brassScaled(Brass::knob, n, n);
        if (picture.isValid())
        {
            g.setOpacity(t);
            g.drawImageTransformed(
                picture, juce::AffineTransform::scale(1.0f / k).translated(std::round((cx - d / 2.0f) * k) / k,
                                                                           std::round((cy - d / 2.0f) * k) / k));
            g.setOpacity(1.0f);
        }
    }

    // Pointers.
    constexpr auto quarter = juce::MathConstants<float>::halfPi;
    std::vector<float> angles;
    if (slider.getProperties().contains(kHands))
        angles = {-sliderPos * quarter, sliderPos * quarter};
    else
        angles = {startAngle + sliderPos * (endAngle - startAngle)};

    for (const auto a : angles)
    {
        if (std::isnan(a))
            continue;
        const juce::Line<float> pointer(at(22.0f * s, a), at(53.0f * s, a));
        g.setColour(ink(0x1a1005, 0.94f));
        g.drawLine(pointer, 3.4f * s);

        const juce::Point<float> shift(1.4f * s * std::cos(a) + 0.5f * s, 1.4f * s * std::sin(a) + 0.75f * s);
        g.setColour(ink(0xffecb4, 0.27f));
        g.drawLine(juce::Line<float>(pointer.getStart() + shift, pointer.getEnd() + shift), s);
    }
}

} // namespace vantrel_ui::bk
