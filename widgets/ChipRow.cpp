#include "widgets/ChipRow.h"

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

juce::Path roundedRect(float x, float y, float w, float h, float corner)
{
    juce::Path p;
    p.addRoundedRectangle(x, y, w, h, corner);
    return p;
}

juce::Colour faded(juce::Colour c, bool dimmed)
{
    return dimmed ? c.withMultipliedAlpha(0.35f) : c;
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
    const auto bw = (float)std::max(getWidth() - 1, 0);
    const auto bh = (float)std::max(getHeight() - 2, 0);
    const auto r = bh / 2.0f;
    const auto sw = bw / (float)n;
    const auto kw = std::max(sw - 1.6f, 0.0f);
    const auto kh = std::max(bh - 3.2f, 0.0f);
    const auto lw = std::min(16.0f, 0.34f * sw);
    const auto lh = 2.2f, lampCorner = 1.1f;
    const auto ly = bh - 4.2f;

    // The tray: rim, body, the shadow inside its top edge, and the bevel.
    g.setColour(p.lip);
    g.drawRoundedRectangle(0.5f, 1.8f, bw, bh, r, 1.0f);

    g.setGradientFill(juce::ColourGradient(p.slotTop, 0.0f, 1.0f, p.slotBottom, 0.0f, 1.0f + bh, false));
    g.fillRoundedRectangle(0.5f, 1.0f, bw, bh, r);

    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(roundedRect(0.5f, 1.0f, bw, bh, r));
        g.setGradientFill(
            juce::ColourGradient(p.shade, 0.0f, 1.0f, juce::Colours::transparentBlack, 0.0f, 1.0f + 0.45f * bh, false));
        g.fillRect(juce::Rectangle<float>(0.5f, 1.0f, bw, bh));
    }

    {
        juce::ColourGradient bevel(p.bevelDark, 0.5f, 1.0f, p.bevelLight, 0.5f + bw, 1.0f + bh, false);
        bevel.addColour(0.5, juce::Colours::transparentBlack);
        g.setGradientFill(bevel);
        g.drawRoundedRectangle(1.0f, 1.5f, std::max(bw - 1.0f, 0.0f), std::max(bh - 1.0f, 0.0f), r - 0.5f, 1.0f);
    }

    for (int i = 0; i < n; ++i)
    {
        const auto x = (float)i * sw + 0.5f;
        const juce::Rectangle<float> labelBox{x, 1.5f, sw, std::max(bh - 4.0f, 0.0f)};
        const auto lx = x + sw / 2.0f - lw / 2.0f;
        const auto text = items[i];
        const bool dimmed = i == dimmedIndex;

        if (i > 0 && !isLit(i) && !isLit(i - 1))
        {
            g.setColour(p.dividerDark);
            g.drawLine(x, 5.0f, x, bh - 3.0f, 0.8f);
            g.setColour(p.dividerLight);
            g.drawLine(x + 0.8f, 5.0f, x + 0.8f, bh - 3.0f, 0.6f);
        }

        if (isLit(i))
        {
            const auto kx = x + 0.8f;
            g.setColour(p.keyShadow);
            g.fillRoundedRectangle(kx, 3.9f, kw, kh, kh / 2.0f);

            juce::ColourGradient face(p.key[0], 0.0f, 2.6f, p.key[2], 0.0f, 2.6f + kh, false);
            face.addColour(0.45, p.key[1]);
            g.setGradientFill(face);
            g.fillRoundedRectangle(kx, 2.6f, kw, kh, kh / 2.0f);

            {
                juce::Graphics::ScopedSaveState saved(g);
                g.reduceClipRegion(roundedRect(kx, 2.6f, kw, kh, kh / 2.0f));
                g.setGradientFill(juce::ColourGradient(p.gloss, 0.0f, 2.6f, p.gloss.withAlpha((juce::uint8)0), 0.0f,
                                                       2.6f + 0.42f * kh, false));
                g.drawRoundedRectangle(kx + 0.5f, 3.1f, std::max(kw - 1.0f, 0.0f), std::max(kh - 1.0f, 0.0f),
                                       kh / 2.0f - 0.5f, 1.0f);
            }

            g.setColour(p.edge);
            g.drawRoundedRectangle(kx + 0.25f, 2.85f, std::max(kw - 0.5f, 0.0f), std::max(kh - 0.5f, 0.0f), kh / 2.0f,
                                   0.6f);

            g.setColour(p.lampGlow);
            g.fillRoundedRectangle(lx - 2.0f, ly - 1.6f, lw + 4.0f, 5.4f, 2.7f);

            g.setGradientFill(
                juce::ColourGradient(p.lampCentre, lx + lw / 2.0f, bh - 3.1f, p.lamp, lx + lw, bh - 3.1f, !p.linearLamp));
            g.fillRoundedRectangle(lx, ly, lw, lh, lampCorner);

            g.setColour(faded(p.litInk, dimmed));
            materials::chipdetail::label(g, text, labelBox);
        }
        else
        {
            g.setColour(p.lampOff);
            g.fillRoundedRectangle(lx, ly, lw, lh, lampCorner);
            g.setColour(p.lampOffGlint);
            g.drawLine(lx + 1.1f, bh - 1.7f, lx + lw - 1.1f, bh - 1.7f, 0.6f);

            // Engraved: a faint light copy just below, then the ink.
            g.setColour(faded(p.engraveInk, dimmed));
            materials::chipdetail::label(g, text, labelBox.translated(0.0f, 0.7f));
            g.setColour(faded(p.unlitInk, dimmed));
            materials::chipdetail::label(g, text, labelBox);
        }
    }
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
