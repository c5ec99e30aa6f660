#include "widgets/TrayRow.h"

#include <algorithm>
#include <cmath>

namespace tolvane::widgets
{

namespace
{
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

TrayGeometry TrayGeometry::of(int width, int height, int count) noexcept
{
    TrayGeometry t;
    t.trayWidth = static_cast<float>(std::max(width - 1, 0));
    t.trayHeight = static_cast<float>(std::max(height - 2, 0));
    t.corner = t.trayHeight / 2.0f;
    t.count = std::max(count, 1);
    t.segmentWidth = t.trayWidth / static_cast<float>(t.count);
    t.lampWidth = std::min(16.0f, 0.34f * t.segmentWidth);
    t.lampTop = t.trayHeight - 4.2f;
    t.keyWidth = std::max(t.segmentWidth - 1.6f, 0.0f);
    t.keyHeight = std::max(t.trayHeight - 3.2f, 0.0f);
    return t;
}

juce::Rectangle<float> TrayGeometry::lamp(int i) const noexcept
{
    return {segmentX(i) + segmentWidth / 2.0f - lampWidth / 2.0f, lampTop, lampWidth, lampHeight};
}

juce::Rectangle<float> TrayGeometry::key(int i) const noexcept
{
    return {segmentX(i) + 0.8f, keyTop, keyWidth, keyHeight};
}

juce::Rectangle<float> TrayGeometry::labelArea(int i) const noexcept
{
    return {segmentX(i), 1.5f, segmentWidth, std::max(trayHeight - 4.0f, 0.0f)};
}

void paintTrayRow(juce::Graphics& g,
                  const TrayPaint& p,
                  const juce::StringArray& items,
                  int n,
                  unsigned litMask,
                  int dimmedIndex,
                  int width,
                  int height)
{
    // With no segments the tray is drawn alone, sized as for one.
    const auto t = TrayGeometry::of(width, height, n);
    const auto bw = t.trayWidth, bh = t.trayHeight, r = t.corner;
    const auto kw = t.keyWidth, kh = t.keyHeight, lw = t.lampWidth, lh = t.lampHeight, ly = t.lampTop;
    const auto lampCorner = 1.1f;
    const auto isLit = [litMask](int i) { return i >= 0 && i < 32 && ((litMask >> static_cast<unsigned>(i)) & 1u) != 0; };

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
        const auto x = t.segmentX(i);
        const auto labelBox = t.labelArea(i).reduced(kSegmentLabelMargin, 0.0f);
        const auto lx = t.lamp(i).getX();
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

} // namespace tolvane::widgets
