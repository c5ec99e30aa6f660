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
    // The hold bar takes the progress bar's place while a long press builds up.
    const bool holding = holdShare > 0.0f;
    tolvane::materials::drawChipButton(g, getLocalBounds().toFloat(), label, pressed, lit,
                                       holding ? holdShare : progress, style.palette, false,
                                       holding ? style.holdAccent : style.accent);
}

} // namespace tolvane::widgets
