#include "widgets/PowerDot.h"

#include <algorithm>

namespace tolvane::widgets
{

PowerDot::PowerDot(PowerDotStyle s, const juce::String& name) : juce::Button(name), style(std::move(s)) {}

void PowerDot::paintButton(juce::Graphics& g, bool, bool)
{
    const juce::Rectangle<float> r{1.0f, 1.0f, (float)std::max(getWidth() - 2, 0), (float)std::max(getHeight() - 2, 0)};
    const juce::Point<float> centre{1.0f + r.getWidth() / 2.0f, 1.0f + 0.35f * r.getHeight()};
    const juce::Point<float> edge{1.0f + r.getWidth() / 2.0f, 1.0f + r.getHeight()};

    const bool lit = !getToggleState();
    juce::ColourGradient gradient;
    gradient.point1 = centre;
    gradient.point2 = edge;
    gradient.isRadial = true;
    if (lit)
        for (const auto& [position, colour] : style.litStops)
            gradient.addColour(position, colour);
    else
    {
        gradient.addColour(0.0, style.dark0);
        gradient.addColour(1.0, style.dark1);
    }

    if (gradient.getNumColours() == 1)
        g.setColour(gradient.getColour(0));
    else
        g.setGradientFill(gradient);
    if (gradient.getNumColours() > 0)
        g.fillEllipse(r);

    if (lit && !style.halo.isTransparent())
    {
        g.setColour(style.halo);
        g.drawEllipse({-0.5f, -0.5f, std::max(r.getWidth() + 3.0f, 0.0f), std::max(r.getHeight() + 3.0f, 0.0f)}, 2.0f);
    }

    g.setColour(style.rim);
    g.drawEllipse(r, 1.0f);
}

} // namespace tolvane::widgets
