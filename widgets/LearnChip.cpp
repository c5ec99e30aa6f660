#include "widgets/LearnChip.h"

#include <algorithm>

namespace tolvane::widgets
{

LearnChip::LearnChip(LearnChipStyle chipStyle, const juce::String& name) : juce::Component(name), style(chipStyle)
{
    getProperties().set("tolvane:clickable", true);
}

void LearnChip::setText(const juce::String& text)
{
    if (text != label)
    {
        label = text;
        repaint();
    }
}

void LearnChip::setLit(bool on)
{
    if (on != lit)
    {
        lit = on;
        repaint();
    }
}

void LearnChip::setProgress(float share)
{
    if (share != progress)
    {
        progress = share;
        repaint();
    }
}

void LearnChip::tick(juce::int64 nowMs)
{
    if (!pressed || longPressDone)
        return;
    const juce::int64 held = nowMs - pressedAt;
    const float share = held < holdBarAfterMs
                            ? 0.0f
                            : std::clamp(static_cast<float>(held) / static_cast<float>(longPressMs), 0.0f, 1.0f);
    if (share != holdShare)
    {
        holdShare = share;
        repaint();
    }
    if (held >= longPressMs)
    {
        longPressDone = true;
        holdShare = 0.0f;
        repaint();
        if (onLongPress)
            onLongPress();
    }
}

void LearnChip::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        if (onContextMenu)
            onContextMenu();
        return;
    }
    pressed = true;
    longPressDone = false;
    pressedAt = clock();
    holdShare = 0.0f;
}

void LearnChip::mouseUp(const juce::MouseEvent& e)
{
    if (!pressed)
        return;
    pressed = false;
    holdShare = 0.0f;
    repaint();
    const bool wasLong = longPressDone;
    longPressDone = false;
    if (!wasLong && getLocalBounds().contains(e.getPosition()) && onClick)
        onClick();
}

void LearnChip::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(style.key);
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(style.keyEdge);
    g.drawRoundedRectangle(area, 4.0f, 0.8f);

    const auto bar = area.reduced(3.0f, 0.0f).removeFromBottom(2.5f).translated(0.0f, -1.5f);
    if (progress >= 0.0f)
    {
        g.setColour(style.progress.withAlpha(0.25f));
        g.fillRect(bar);
        g.setColour(style.progress);
        g.fillRect(bar.withWidth(bar.getWidth() * std::min(progress, 1.0f)));
    }
    if (holdShare > 0.0f)
    {
        g.setColour(style.holdAccent);
        g.fillRect(bar.withWidth(bar.getWidth() * holdShare));
    }

    g.setColour(lit ? style.litText : style.text);
    g.setFont(juce::Font(7.5f, juce::Font::bold));
    g.drawFittedText(label, getLocalBounds().reduced(4, 2), juce::Justification::centred, 1, 0.8f);
}

} // namespace tolvane::widgets
