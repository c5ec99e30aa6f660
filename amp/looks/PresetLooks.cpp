#include "amp/looks/PresetLooks.h"

#include "framework/light/Light.h"

#include <algorithm>

namespace vantrel_ui
{

void PresetBox::showPopup()
{
    handedOver = true;
    if (onPopup)
        onPopup();
}

// The combo box raises its "list open" flag before it asks for the list and lowers it only when its own list
// closes, which never happens here: without lowering it again, the box would open once and never again.
// The flag stays up until the next click or key, so the release of the opening click does not open twice.
void PresetBox::readyToOpenAgain()
{
    if (handedOver)
    {
        handedOver = false;
        hidePopup();
    }
}

void PresetBox::mouseDown(const juce::MouseEvent& e)
{
    readyToOpenAgain();
    juce::ComboBox::mouseDown(e);
}

bool PresetBox::keyPressed(const juce::KeyPress& key)
{
    readyToOpenAgain();
    return juce::ComboBox::keyPressed(key);
}

void PresetBox::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    readyToOpenAgain();
    juce::ComboBox::mouseWheelMove(e, wheel);
}

namespace bk
{
juce::Rectangle<float> ChevronLook::disc(float width, float height)
{
    const auto bw = std::max(0.0f, width - 1.0f), bh = std::max(0.0f, height - 1.0f);
    const auto d = std::min(bw, bh);
    return {(bw - d) / 2.0f + 0.5f, (bh - d) / 2.0f + 0.5f, d, d};
}

juce::Path ChevronLook::chevron(float width, float height, bool left)
{
    const auto dir = left ? -1.0f : 1.0f;
    const auto s = std::min(width, height);
    const auto x0 = width / 2.0f + 0.5f * dir, cy = height / 2.0f;
    const auto f = 0.1f * s * dir, k = 0.18f * s;
    juce::Path path;
    path.startNewSubPath(x0 - f, cy - k);
    path.lineTo(x0 + f, cy);
    path.lineTo(x0 - f, cy + k);
    return path;
}

void ChevronLook::drawButtonBackground(
    juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto t = button.isEnabled() ? 1.0f : 0.4f;
    const auto area = disc((float)button.getWidth(), (float)button.getHeight());
    g.setColour(tolvane::light::withOpacity(juce::Colour(0xff0a0a0a), (down ? 0.85f : highlighted ? 0.7f : 0.55f) * t));
    g.fillEllipse(area);
    g.setColour(tolvane::light::withOpacity(juce::Colours::white, (highlighted ? 0.32f : 0.18f) * t));
    g.drawEllipse(area.getX() + 0.5f, area.getY() + 0.5f, std::max(0.0f, area.getWidth() - 1.0f),
                  std::max(0.0f, area.getHeight() - 1.0f), 1.0f);
}

void ChevronLook::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto W = (float)button.getWidth(), H = (float)button.getHeight();
    g.setColour(juce::Colour(button.isEnabled() ? 0xffeeeeee : 0x66eeeeee));
    g.strokePath(chevron(W, H, button.getButtonText().startsWith("<")),
                 juce::PathStrokeType(std::max(1.3f, 0.05f * std::min(W, H)), juce::PathStrokeType::curved,
                                      juce::PathStrokeType::rounded));
}
} // namespace bk

juce::Font PresetMenuLook::getPopupMenuFont()
{
    return juce::Font(17.0f * scale, juce::Font::plain);
}

} // namespace vantrel_ui
