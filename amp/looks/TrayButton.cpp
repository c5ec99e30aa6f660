#include "amp/looks/TrayButton.h"

#include "amp/looks/Clickable.h"
#include "framework/light/Light.h"

#include <algorithm>

namespace vantrel_ui
{

TrayButton::TrayButton(const juce::String& text) : juce::Button(text), label(text)
{
    setButtonText(text);
    pointable(*this, true);
}

TrayButton::~TrayButton() = default;

void TrayButton::setLabel(const juce::String& text)
{
    label = text;
    setButtonText(text);
    repaint();
}

TrayButton::LabelFit TrayButton::fitLabel(const juce::String& text, float room)
{
    // Steps are counted as integers so that the limits are reached exactly, not after float drift.
    LabelFit fit;
    const auto width = [&] { return bk::spacedWidth(text, bk::sans(fit.height, true), fit.spacing); };
    while (width() > room && 1.8f - 0.2f * (float)fit.spacingSteps > 0.6f + 1e-4f)
    {
        ++fit.spacingSteps;
        fit.spacing = 1.8f - 0.2f * (float)fit.spacingSteps;
    }
    while (width() > room && 9.0f - 0.25f * (float)fit.heightSteps > 7.0f + 1e-4f)
    {
        ++fit.heightSteps;
        fit.height = 9.0f - 0.25f * (float)fit.heightSteps;
    }
    return fit;
}

void TrayButton::enablementChanged()
{
    juce::Button::enablementChanged();
    repaint();
    pointable(*this, true);
}

void TrayButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> r{b.getX() + 0.5f, b.getY() + 0.5f, std::max(b.getWidth() - 1.0f, 0.0f),
                                   std::max(b.getHeight() - 1.0f, 0.0f)};
    const auto corner = r.getHeight() / 2.0f;
    const auto enabled = isEnabled();
    const auto filled = primary && enabled;

    g.setColour(filled ? accent.dark.withAlpha((juce::uint8)(down ? 0xf2 : 0xcc))
                       : juce::Colours::black.withAlpha((juce::uint8)0x33));
    g.fillRoundedRectangle(r, corner);
    g.setColour(filled ? accent.light.withAlpha(highlighted ? 1.0f : 0.85f) : col::label.withAlpha((juce::uint8)0x73));
    g.drawRoundedRectangle(r, corner, 1.0f);

    const auto colour = filled ? col::bone : col::label.withMultipliedAlpha(enabled ? 1.0f : 0.75f);
    const auto& text = highlighted && enabled && hoverLabel.isNotEmpty() ? hoverLabel : label;
    const auto fit = fitLabel(text, r.getWidth() - r.getHeight() / 2.0f);
    tolvane::light::drawSpaced(g, text, bk::sans(fit.height, true), colour, r.getWidth() / 2.0f + 0.5f,
                               r.getHeight() / 2.0f + 3.5f, fit.spacing);
}

} // namespace vantrel_ui
