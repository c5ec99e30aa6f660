#include "framework/updates/UpdateChip.h"

#include "framework/platform/ExternalOpen.h"

#include <algorithm>

namespace tolvane
{
namespace
{
UpdateChip::Palette paletteFromEnvironment(const UpdateChip::Palette& given)
{
    const auto value = juce::SystemStats::getEnvironmentVariable("TOLVANE_CHIP_PALETTE", {});
    if (value.isEmpty())
        return given;

    const auto parts = juce::StringArray::fromTokens(value, ",", "");
    if (parts.size() != 3)
        return given;

    // Read as AARRGGBB: six digits give a colour with alpha 0.
    const auto colour = [&parts](int i) { return juce::Colour((juce::uint32)parts[i].trim().getHexValue32()); };
    return {colour(0), colour(1), colour(2)};
}
} // namespace

UpdateChip::UpdateChip(Palette p) : UpdateChip(p, "UPDATE AVAILABLE") {}

UpdateChip::UpdateChip(Palette p, const juce::String& buttonText)
    : juce::Button("UPDATE AVAILABLE"), palette(paletteFromEnvironment(p))
{
    setButtonText(buttonText);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip("A newer version is available");
    setVisible(false);
    onClick = [this] { showMenu(); };
}

UpdateChip::~UpdateChip() = default;

void UpdateChip::setInfo(const UpdateInfo& newInfo, std::function<void(const juce::String&)> snooze)
{
    info = newInfo;
    onSnooze = std::move(snooze);
    setVisible(info.available && (info.important || !info.snoozed));
    repaint();
}

juce::PopupMenu UpdateChip::createMenu() const
{
    juce::PopupMenu menu;
    menu.addItem(1, "What changed in " + info.version);
    if (!info.important)
        menu.addItem(2, "Remind me in 7 days");
    return menu;
}

void UpdateChip::showMenu()
{
    createMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                               [chip = juce::Component::SafePointer<UpdateChip>(this)](int result)
                               {
                                   if (chip != nullptr)
                                       chip->menuItemChosen(result);
                               });
}

void UpdateChip::menuItemChosen(int result)
{
    if (result == 1)
    {
        openExternal(info.notes.isNotEmpty() ? info.notes : info.url);
    }
    else if (result == 2 && onSnooze)
    {
        // The action may close the face that owns the chip.
        juce::Component::SafePointer<UpdateChip> self(this);
        const auto action = onSnooze;
        action(info.version);
        if (self != nullptr)
            setVisible(false);
    }
}

void UpdateChip::paintButton(juce::Graphics& g, bool over, bool down)
{
    const bool hot = over || down;
    const auto w = (float)getWidth(), h = (float)getHeight();
    const juce::Rectangle<float> r(0.5f, 0.5f, std::max(0.0f, w - 1.0f), std::max(0.0f, h - 1.0f));
    constexpr float corner = 6.0f;

    g.setColour(palette.base.withAlpha((juce::uint8)(hot ? 0x38 : 0x17)));
    g.fillRoundedRectangle(r, corner);

    g.setColour(hot ? palette.hover : palette.base.withAlpha((juce::uint8)0x8c));
    g.drawRoundedRectangle(r, corner, 1.0f);

    g.setColour(hot ? palette.hover : palette.text);
    g.setFont(juce::Font(8.0f, juce::Font::plain).withExtraKerningFactor(0.16f));

    // Each word in its half of the chip, the two halves pulled 1.5 px towards each other.
    const float k = r.getHeight() * 0.5f;
    g.drawText("UPDATE", juce::Rectangle<float>(0.5f, 2.0f, r.getWidth(), k), juce::Justification::centred, true);
    g.drawText("AVAILABLE", juce::Rectangle<float>(0.5f, k - 1.0f, r.getWidth(), r.getHeight() - k),
               juce::Justification::centred, true);
}

} // namespace tolvane
