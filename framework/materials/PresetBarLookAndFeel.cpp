#include "framework/materials/PresetBarLookAndFeel.h"

#include "framework/materials/Chips.h"
#include "framework/materials/FittedText.h"

#include <cmath>

namespace tolvane::materials
{
namespace
{
bool isStepButton (const juce::Button& button)
{
    const auto text = button.getButtonText();
    return dynamic_cast<const juce::TextButton*> (&button) != nullptr && (text == "<" || text == ">");
}

juce::String twoDigits (int n)
{
    return juce::String (n).paddedLeft ('0', 2);
}
} // namespace

juce::String PresetBarLookAndFeel::menuCaption()
{
    return juce::String::fromUTF8 ("PRESETS \xe2\x96\xbe");
}

juce::Font PresetBarLookAndFeel::tagFont()
{
    return juce::Font (8.0f, juce::Font::plain).withExtraKerningFactor (0.2f);
}

int PresetBarLookAndFeel::tagWidth (juce::ComboBox& box) const
{
    if (! tagText)
        return 0;
    const auto text = tagText (box);
    if (text.isEmpty())
        return 0;
    return (int) std::ceil (tagFont().getStringWidthFloat (text)) + 2;
}

juce::String PresetBarLookAndFeel::indexLabel (juce::ComboBox& box) const
{
    return indexText ? indexText (box) : juce::String ("--");
}

juce::Rectangle<float> PresetBarLookAndFeel::menuTextArea (const juce::Button& button) const
{
    juce::Rectangle<float> area (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight());
    if (barArea.getWidth() > 0.0f && barArea.getHeight() > 0.0f && button.getParentComponent() != nullptr)
    {
        const float limit = barArea.getRight() - 8.0f - (float) button.getX();
        if (area.getWidth() > limit)
            area.setWidth (juce::jmax (limit, 20.0f));
    }
    return area;
}

juce::Colour PresetBarLookAndFeel::stepFillFor (bool over, bool down) const
{
    if (down)
        return brighten (stepFill, 0.25f);
    if (over)
        return brighten (stepFill, 0.12f);
    return stepFill;
}

void PresetBarLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over,
                                                 bool down)
{
    if (! isStepButton (button))
        return; // the menu button and any other button have no background

    const juce::Rectangle<float> r (1.0f, 4.0f, juce::jmax (0.0f, (float) button.getWidth() - 2.0f),
                                    juce::jmax (0.0f, (float) button.getHeight() - 8.0f));
    const float radius = r.getHeight() / 2.0f;
    g.setColour (stepFillFor (over, down));
    g.fillRoundedRectangle (r, radius);
    g.setColour (stepOutline);
    g.drawRoundedRectangle (r, radius, 1.0f);
}

void PresetBarLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    if (isStepButton (button))
    {
        const bool previous = button.getButtonText() == "<";
        const float w = juce::jmax (0.0f, (float) button.getWidth() - 2.0f);
        const float h = juce::jmax (0.0f, (float) button.getHeight() - 8.0f);
        const float cx = w / 2.0f + 1.0f + (previous ? -0.5f : 0.5f);
        const float cy = h / 2.0f + 4.0f;
        const float tip = previous ? -2.5f : 2.5f; // the point faces the direction of the step

        juce::Path triangle;
        triangle.addTriangle (cx + tip, cy, cx - tip, cy - 3.5f, cx - tip, cy + 3.5f);
        g.setColour (stepGlyph);
        g.fillPath (triangle);
        return;
    }

    // A bar too short for the caption narrows it, and past the floor ends it with an ellipsis, so the arrow is
    // never lost without a sign.
    g.setColour (menuInk);
    fitted::draw (g, menuCaption(), juce::Font (9.5f, juce::Font::bold), menuTextArea (button),
                  juce::Justification::centredRight);
}

void PresetBarLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                         juce::ComboBox& box)
{
    const juce::Rectangle<float> chip (8.0f, 5.0f, 26.0f, (float) height - 10.0f);
    g.setColour (indexFill);
    g.fillRoundedRectangle (chip, 3.0f);
    g.setColour (indexOutline);
    g.drawRoundedRectangle (chip, 3.0f, 1.0f);

    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.setColour (indexInk);
    g.drawText (indexLabel (box), chip, juce::Justification::centred, false);

    if (const int t = tagWidth (box); t > 0)
    {
        g.setFont (tagFont());
        g.setColour (menuInk);
        g.drawText (tagText (box), juce::Rectangle<float> ((float) (width - t - 4), 0.0f, (float) t, (float) height),
                    juce::Justification::centredRight, false);
    }
}

juce::Font PresetBarLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (14.0f, juce::Font::plain);
}

void PresetBarLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int t = tagWidth (box);
    const int width = t == 0 ? box.getWidth() - 42 : box.getWidth() - 48 - t;
    label.setBounds (40, 1, width, box.getHeight() - 2);

    // Setting an equal font would still repaint the label on every layout.
    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);
    label.setColour (juce::Label::textColourId, nameInk);
    label.setJustificationType (juce::Justification::centredLeft);
}

void PresetBarLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    const int alpha = juce::jmin (255, juce::roundToInt (nameInk.getAlpha() * 0.75f));
    g.setColour (nameInk.withAlpha ((juce::uint8) alpha));

    const auto font = label.getLookAndFeel().getLabelFont (label);
    g.setFont (font);

    // The box draws this, so the label's bounds in the box are the place (not its local bounds at 0, 0).
    const auto area = label.getBorderSize().subtractedFrom (label.getBounds());
    g.drawFittedText (box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

void attachPresetBar (PresetBarLookAndFeel& look, std::initializer_list<juce::Component*> parts)
{
    if (parts.size() == 0)
        return;

    if (auto* first = *parts.begin())
    {
        const auto& source = first->getLookAndFeel();
        for (const int id : { juce::PopupMenu::backgroundColourId, juce::PopupMenu::textColourId,
                              juce::PopupMenu::headerTextColourId, juce::PopupMenu::highlightedBackgroundColourId,
                              juce::PopupMenu::highlightedTextColourId })
            look.setColour (id, source.isColourSpecified (id) ? source.findColour (id) : juce::Colours::black);
    }

    for (auto* part : parts)
        if (part != nullptr)
            part->setLookAndFeel (&look);
}

juce::String houseIndexFor (int id, int factoryCount, int userBase, int userEnd)
{
    if (id >= 1 && id <= factoryCount)
        return twoDigits (id);
    if (id > userBase && id < userEnd)
        return twoDigits (id + factoryCount - userBase);
    return "--";
}

std::function<juce::String (juce::ComboBox&)> houseIndexText (int factoryCount, int userBase, int userEnd)
{
    return [=] (juce::ComboBox& box) { return houseIndexFor (box.getSelectedId(), factoryCount, userBase, userEnd); };
}

} // namespace tolvane::materials
