#include "amp/looks/ToneFader.h"

#include "amp/looks/Clickable.h"
#include "amp/looks/Palette.h"
#include "framework/light/Light.h"

#include <algorithm>
#include <cmath>

namespace vantrel_ui
{
namespace bk
{

juce::Slider::SliderLayout ToneFader::Look::getSliderLayout(juce::Slider& slider)
{
    const auto& G = fader->geometry;
    const auto W = (float)slider.getWidth();
    const auto y0 = G.readoutHeight + G.gap;
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = {(int)std::nearbyint((W - G.trackWidth) / 2.0f), (int)std::nearbyint(y0 + 3.0f),
                           (int)std::nearbyint(G.trackWidth), (int)std::nearbyint(G.trackLength - 6.0f)};
    return layout;
}

ToneFader::ToneFader(juce::String text)
    : juce::Slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox), label(std::move(text))
{
    setLookAndFeel(&look);
    pointable(*this, true);
}

ToneFader::~ToneFader()
{
    setLookAndFeel(nullptr);
}

juce::String ToneFader::readoutText() const
{
    const auto v = getValue();
    if (plainNumber)
        return juce::String(v, 1);

    auto x = std::round(v * 10.0) / 10.0;
    if (std::abs(x) < 0.05)
        x = 0.0;
    return (x > 0.05 ? "+" : "") + juce::String(x, 1) + " dB";
}

void ToneFader::mouseDoubleClick(const juce::MouseEvent&)
{
    if (isEnabled() && onDoubleClick)
        onDoubleClick(*this);
}

void ToneFader::enablementChanged()
{
    juce::Slider::enablementChanged();
    pointable(*this, true);
    repaint();
}

void ToneFader::paint(juce::Graphics& g)
{
    const auto& G = geometry;
    const auto t = isEnabled() ? 1.0f : 0.38f;
    const auto faded = [t](juce::Colour c, float alpha) { return tolvane::light::withOpacity(c, alpha * t); };
    const auto W = (float)getWidth();
    const auto trackX = (W - G.trackWidth) / 2.0f;
    const auto y0 = G.readoutHeight + G.gap;
    const auto C = y0 + G.trackLength / 2.0f;
    const auto T = G.trackLength / 2.0f - 3.0f;

    if (!typing && !empty)
    {
        g.setFont(sans(G.valueSize, false));
        g.setColour(faded(ink::value, 1.0f));
        g.drawText(readoutText(), juce::Rectangle<float>(0.0f, 0.0f, W, G.readoutHeight), juce::Justification::centred,
                   false);
    }

    g.setColour(faded(kGold, 0.35f));
    for (const auto y : {C - T, C - T / 2.0f, C + T / 2.0f, C + T})
        g.fillRect(juce::Rectangle<float>(W / 2.0f - G.tickWidth / 2.0f, std::round(y), G.tickWidth, 1.0f));

    g.setColour(faded(juce::Colours::black, 1.0f));
    g.fillRoundedRectangle(trackX, y0, G.trackWidth, G.trackLength, G.trackWidth / 2.0f);

    const juce::Rectangle<float> inside(trackX + 0.5f, y0 + 0.5f, std::max(0.0f, G.trackWidth - 1.0f),
                                        std::max(0.0f, G.trackLength - 1.0f));
    juce::ColourGradient slot(faded(juce::Colours::black, 1.0f), trackX, 0.0f, faded(juce::Colours::black, 1.0f),
                              trackX + G.trackWidth, 0.0f, false);
    slot.addColour(0.5, faded(juce::Colour(0xff151413), 1.0f));
    g.setGradientFill(slot);
    g.fillRoundedRectangle(inside, G.trackWidth / 2.0f);

    g.setColour(faded(juce::Colours::white, 0.07f));
    g.drawLine(trackX + 1.0f, y0 + G.trackLength + 0.5f, trackX + G.trackWidth - 1.0f, y0 + G.trackLength + 0.5f, 1.0f);

    g.setColour(faded(kGold, 0.42f));
    g.drawRoundedRectangle(inside, G.trackWidth / 2.0f, 1.0f);

    g.setColour(faded(kGold, 0.30f));
    g.fillRect(juce::Rectangle<float>(W / 2.0f - 0.5f, y0 + 2.0f, 1.0f, G.trackLength - 4.0f));

    if (!plainNumber && !empty)
    {
        g.setColour(faded(kGold, 0.8f));
        g.fillRect(
            juce::Rectangle<float>(W / 2.0f - G.zeroMarkWidth / 2.0f, std::round(C) - 1.0f, G.zeroMarkWidth, 2.0f));
    }

    // Where the cap sits: decibels map -12..12 onto the travel; a plain number its range. Not clamped.
    double d = 0.0;
    if (!empty)
    {
        const auto v = getValue();
        if (plainNumber)
        {
            const auto lo = getMinimum(), hi = getMaximum();
            d = hi > lo ? ((v - lo) / (hi - lo) * 2.0 - 1.0) * 12.0 : 0.0;
        }
        else
        {
            d = v;
        }
    }
    const auto capY = C - (float)(d / 12.0) * T;
    const auto anchor = plainNumber ? C + T : C;

    if (!empty && std::abs(capY - anchor) > 0.5f)
    {
        const auto top = std::min(capY, anchor), len = std::abs(capY - anchor);
        g.setColour(faded(juce::Colour(0xffffbe5a), 0.25f));
        g.fillRoundedRectangle(W / 2.0f - 5.0f, top - 2.0f, 10.0f, len + 4.0f, 4.0f);
        g.setGradientFill({faded(juce::Colour(0xfff3d58a), 1.0f), 0.0f, top, faded(juce::Colour(0xffc49a48), 1.0f),
                           0.0f, top + len, false});
        g.fillRoundedRectangle(W / 2.0f - 2.0f, top, 4.0f, len, 2.0f);
    }

    const auto capX = W / 2.0f - G.capWidth / 2.0f, capTop = capY - G.capHeight / 2.0f;
    g.setColour(faded(juce::Colours::black, 0.35f));
    g.fillRoundedRectangle(capX - 1.5f, capTop + 1.5f, G.capWidth + 3.0f, G.capHeight + 3.0f, 5.0f);
    g.setColour(faded(juce::Colours::black, 0.25f));
    g.fillRoundedRectangle(capX - 3.0f, capTop + 2.0f, G.capWidth + 6.0f, G.capHeight + 6.0f, 7.0f);

    const auto k = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!g.isClipEmpty())
    {
        const auto cap = brassScaled(Brass::fader, (int)std::round(G.capWidth * k), (int)std::round(G.capHeight * k));
        if (cap.isValid())
        {
            g.setOpacity(t);
            g.drawImageTransformed(cap, juce::AffineTransform::scale(1.0f / k).translated(std::round(capX * k) / k,
                                                                                          std::round(capTop * k) / k));
            g.setOpacity(1.0f);
        }
    }

    tolvane::light::drawSpaced(g, label, sans(G.labelSize, true), faded(ink::label, 1.0f), W / 2.0f,
                               y0 + G.trackLength + G.gap + 0.95f * G.labelSize, G.labelTracking);
}

double typedNumber(const juce::String& text, bool& ok)
{
    const auto s = text.trim().replaceCharacter(',', '.');
    juce::String collected;
    for (auto p = s.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if ((c >= '0' && c <= '9') || c == '.')
            collected += juce::String::charToString(c);
        else if (collected.isEmpty())
        {
            if (c == '+' || c == '-')
                collected += juce::String::charToString(c);
        }
        else
            break;
    }

    ok = collected.containsAnyOf("0123456789");
    if (!ok)
        return 0.0;

    // A run of digits long enough to overflow reads as infinity: a typed value must stay finite.
    const auto value = collected.getDoubleValue();
    if (!std::isfinite(value))
    {
        ok = false;
        return 0.0;
    }
    return value;
}

} // namespace bk

TypeableSlider::TypeableSlider()
{
    setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
}

void TypeableSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    if (isEnabled() && onDoubleClick)
        onDoubleClick();
}

} // namespace vantrel_ui
