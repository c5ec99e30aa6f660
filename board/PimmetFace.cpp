#include "board/PimmetFace.h"
#include "framework/text/EnvironmentVariable.h"

#include <cmath>
#include <cstdlib>

namespace pimmet_ui
{

RusticArt gRustic;

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

juce::Image decode(ArtData art)
{
    if (art.data == nullptr || art.size <= 0)
        return {};
    return juce::ImageCache::getFromMemory(art.data, art.size);
}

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

void loadRusticArt(ArtData knob, ArtData foot, const std::array<ArtData, 4>& nails)
{
    if (knob.data == nullptr || foot.data == nullptr || gRustic.loaded())
        return;
    gRustic.knob = decode(knob);
    gRustic.foot = decode(foot);
    for (std::size_t n = 0; n < nails.size(); ++n)
        if (nails[n].data != nullptr)
            gRustic.nails[n] = decode(nails[n]);
}

void drawRusticKnobBody(juce::Graphics& g, juce::Point<float> centre)
{
    const juce::Image& knob = gRustic.knob;
    if (!knob.isValid())
        return;
    juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const auto transform = knob.getWidth() > 0 && knob.getHeight() > 0
                               ? juce::AffineTransform::scale(116.0f / static_cast<float>(knob.getWidth()),
                                                              116.0f / static_cast<float>(knob.getHeight()))
                                     .translated(centre.x - 58.0f, centre.y - 58.0f)
                               : juce::AffineTransform();
    g.drawImageTransformed(knob, transform);
}

bool snapshotBase()
{
    static const bool set = tolvane::environmentVariable("PIMMET_SNAPSHOT_BASE").has_value();
    return set;
}

//======================================================================================================================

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

//======================================================================================================================

FootSwitch::FootSwitch(const juce::String& name) : juce::Button(name) {}

void FootSwitch::paintButton(juce::Graphics& g, bool, bool down)
{
    const bool on = getToggleState();
    const auto bounds = getLocalBounds().toFloat();
    const auto c = bounds.getCentre();
    const float w = bounds.getWidth(), h = bounds.getHeight();

    if (overArt && gRustic.loaded())
    {
        const float s = w / 68.0f;
        const float R = 24.9f * s;
        const juce::Rectangle<float> circle(c.x - R, c.y - R, 2.0f * R, 2.0f * R);
        if (down)
        {
            g.setColour(juce::Colour(0x38000000));
            g.fillEllipse(circle);
        }
        if (on && !snapshotBase())
        {
            g.setColour(juce::Colour(0x1cff9d2e));
            for (const float thickness : {10.3f, 8.1f, 5.9f, 3.7f})
                g.drawEllipse(circle, thickness * s);
            g.setColour(juce::Colour(0xffff9d2e));
            g.drawEllipse(circle, 1.6f * s);
        }
        return;
    }

    const float r = std::min(w, h) / 2.0f - 2.0f;
    if (on)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x8cffd98a), c.x, c.y, juce::Colour(0x00ff9d2e), c.x,
                                               c.y - 1.4f * r, true));
        g.fillEllipse(c.x - 1.35f * r, c.y - 1.35f * r, 2.7f * r, 2.7f * r);
    }
    g.setColour(juce::Colour(0xff0c1a17));
    g.fillEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    const float q = (down ? 0.8f : 0.86f) * r;
    juce::ColourGradient cap(juce::Colour(0xfffdfdfd), c.x, c.y - q, juce::Colour(0xff6a6f73), c.x, c.y + q, false);
    cap.addColour(0.5, juce::Colour(0xffb9bec2));
    g.setGradientFill(cap);
    g.fillEllipse(c.x - q, c.y - q, 2.0f * q, 2.0f * q);
    if (on)
    {
        g.setColour(juce::Colour(0xe6ff9d2e));
        g.drawEllipse(c.x - q, c.y - q, 2.0f * q, 2.0f * q, 2.0f);
    }
    else
    {
        g.setColour(juce::Colour(0xff4a4e51));
        g.drawEllipse(c.x - q, c.y - q, 2.0f * q, 2.0f * q, 1.0f);
    }
    g.setColour(juce::Colour(0x80ffffff));
    g.fillEllipse(c.x - 0.5f * q, c.y - 0.6f * q, 0.3f * q, 0.3f * q);
}

} // namespace pimmet_ui
