#include "widgets/ChipRow.h"

#include "widgets/TrayRow.h"

#include "framework/cursor/WithHandCursor.h"

#include <algorithm>
#include <cmath>

namespace tolvane::widgets
{

namespace
{
juce::Colour deep(float hue, float saturation, float brightness)
{
    return juce::Colour::fromHSV(hue, saturation, brightness, 1.0f);
}

} // namespace

//==============================================================================
juce::Colour TrayPaint::lightenedLamp(juce::Colour c) noexcept
{
    // 0.5263158 is 1 / 1.9, written out so that the truncation lands where the palettes expect it.
    const auto lift = [](juce::uint8 v) { return (juce::uint8)(255.0 - 0.5263158 * (255.0 - v)); };
    return juce::Colour(lift(c.getRed()), lift(c.getGreen()), lift(c.getBlue()), c.getAlpha());
}

TrayPaint
TrayPaint::ember(juce::Colour top, juce::Colour mid, juce::Colour bottom, juce::Colour litInk, juce::Colour unlitInk)
{
    // The recess takes the accent's hue at very low brightness, so it reads as the accent's own shadow.
    const auto hue = mid.getHue();
    TrayPaint p;
    p.lip = juce::Colour(0x12ffffff);
    p.slotTop = deep(hue, 0.30f, 0.035f);
    p.slotBottom = deep(hue, 0.30f, 0.075f);
    p.shade = juce::Colour(0x99000000);
    p.bevelDark = juce::Colour(0xd9000000);
    p.bevelLight = juce::Colour(0x1fffffff);
    p.dividerDark = juce::Colour(0x8c000000);
    p.dividerLight = juce::Colour(0x0fffffff);
    p.keyShadow = juce::Colour(0x8c000000);
    p.key[0] = top;
    p.key[1] = mid;
    p.key[2] = bottom;
    p.gloss = juce::Colour(0x61ffffff);
    p.edge = juce::Colour(0x73000000);
    p.lampGlow = mid.withAlpha((juce::uint8)0x47);
    p.lampCentre = lightenedLamp(mid);
    p.lamp = mid;
    p.lampOff = deep(hue, 0.22f, 0.13f);
    p.lampOffGlint = juce::Colour(0x14ffffff);
    p.litInk = litInk;
    p.unlitInk = unlitInk;
    p.engraveInk = juce::Colour(0x14ffffff);
    return p;
}

//==============================================================================
ChipRow::ChipRow(TrayPaint paint, ChipRowBehaviour b) : paintStyle(std::move(paint)), behaviour(b)
{
    getProperties().set(kClickable, behaviour.clickable);
}

ChipRow::ChipRow(DetailPaint paint, ChipRowBehaviour b) : ChipRow(TrayPaint{}, b)
{
    detailPaint = std::move(paint);
}

int ChipRow::segmentCount() const noexcept
{
    return behaviour.fixedSegments > 0 ? behaviour.fixedSegments : items.size();
}

int ChipRow::indexAt(float x) const noexcept
{
    const auto n = segmentCount();
    if (n < 1 || getWidth() <= 0)
        return -1;
    const auto segment = (double)getWidth() / n;
    const auto i = (int)std::clamp(std::trunc((double)x / segment), 0.0, (double)(n - 1));
    return i;
}

juce::String ChipRow::tooltipAt(juce::Point<float> position) const
{
    const auto n = segmentCount();
    if (n < 1 || getWidth() <= 0)
        return {};
    const auto i = (int)std::trunc(std::round(position.x) / ((double)getWidth() / n));
    return juce::isPositiveAndBelow(i, tips.size()) ? tips[i] : juce::String();
}

juce::String ChipRow::getTooltip()
{
    return tooltipAt(getLocalPoint(nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()));
}

void ChipRow::mouseDown(const juce::MouseEvent& e)
{
    const auto n = segmentCount();
    if (n < 1 || !behaviour.clickable)
        return;

    auto i = indexAt((float)e.x);
    if (interceptClick != nullptr && interceptClick(i))
        return;

    i = std::clamp(i, 0, std::max(n - 1, 0));
    const bool changed = i != selected;
    if (changed)
        selected = i;
    if (changed || behaviour.repaintOnSameClick)
        repaint();
    segmentClicked(i, changed);
}

bool ChipRow::isLit(int index) const noexcept
{
    if (litSet == 0)
        return index == selected;
    return index >= 0 && index < 32 && ((litSet >> static_cast<unsigned>(index)) & 1u) != 0;
}

void ChipRow::paint(juce::Graphics& g)
{
    const auto n = segmentCount();
    if (n < 1)
        return;
    if (detailPaint.has_value())
    {
        if (litSet != 0)
            paintDetailRowLit(g, *detailPaint, items, n, litSet, getWidth(), getHeight());
        else
            paintDetailRow(g, *detailPaint, items, n, selected, getWidth(), getHeight());
        return;
    }
    paintTray(g, paintStyle, n);
}

void ChipRow::paintTray(juce::Graphics& g, const TrayPaint& p, int n) const
{
    unsigned lit = litSet;
    if (lit == 0 && selected >= 0 && selected < 32)
        lit = 1u << static_cast<unsigned>(selected);
    paintTrayRow(g, p, items, n, lit, dimmedIndex, getWidth(), getHeight());
}

//==============================================================================
SegSelector::SegSelector(TrayPaint paint, ChipRowBehaviour b) : ChipRow(std::move(paint), b) {}
SegSelector::SegSelector(DetailPaint paint, ChipRowBehaviour b) : ChipRow(std::move(paint), b) {}

void SegSelector::segmentClicked(int index, bool changed)
{
    if (changed && onChange != nullptr)
        onChange(index);
}

} // namespace tolvane::widgets
