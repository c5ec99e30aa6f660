// The board's foot switch: the marks over the foot picture and the complete round switch.
#include "board/FootSwitch.h"
#include "board/RusticArt.h"

#include <algorithm>

namespace pimmet_ui
{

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
