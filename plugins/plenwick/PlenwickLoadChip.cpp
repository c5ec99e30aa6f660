#include "plugins/plenwick/PlenwickLoadChip.h"
#include "framework/materials/FittedText.h"

#include "framework/materials/Chips.h"

#include <algorithm>

namespace plenwick_ui
{
namespace
{
const juce::Colour kGoldMid{0xff4a3a14};
const juce::Colour kLite1{0xfffff3d6};

juce::Colour alpha(juce::Colour c, int a)
{
    return c.withAlpha(static_cast<juce::uint8>(a));
}
} // namespace

PlenwickLoadChipLookAndFeel::Layout PlenwickLoadChipLookAndFeel::layout(float w, float h, float textWidth)
{
    const float W = std::max(w - 1.0f, 0.0f), H = std::max(h - 2.0f, 0.0f);
    if (W >= textWidth + 35.2f)
        return {{8.5f, 1.0f, std::max(W - 8.0f, 0.0f), H}, true};
    if (W >= textWidth + 21.6f)
        return {{17.1f, 1.0f, std::max(std::max(W - 16.6f, 0.0f) - 2.0f, 0.0f), H}, true};
    return {{0.5f, 1.0f, W, H}, false};
}

void PlenwickLoadChipLookAndFeel::drawButtonBackground(
    juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    namespace chip = tolvane::materials::chipdetail;
    const float W = std::max(static_cast<float>(button.getWidth()) - 1.0f, 0.0f);
    const float H = std::max(static_cast<float>(button.getHeight()) - 2.0f, 0.0f);
    const float c = H / 2.0f;
    const bool lit = isLit != nullptr && isLit();
    const juce::String text = button.getButtonText();

    // The slot: a light lower lip, a faint gold recess with a shade at its top, a rim dark above, light below.
    g.setColour(alpha(juce::Colours::white, 0xd9));
    g.drawRoundedRectangle({0.5f, 1.8f, W, H}, c, 1.0f);
    const juce::Rectangle<float> slot{0.5f, 1.0f, W, H};
    g.setGradientFill(
        juce::ColourGradient(alpha(kGoldMid, 0x29), 0.0f, 1.0f, alpha(kGoldMid, 0x14), 0.0f, 1.0f + H, false));
    g.fillRoundedRectangle(slot, c);
    {
        juce::Graphics::ScopedSaveState saved(g);
        juce::Path clip;
        clip.addRoundedRectangle(slot, c);
        g.reduceClipRegion(clip);
        g.setGradientFill(juce::ColourGradient(alpha(juce::Colours::black, 0x38), 0.0f, 1.0f,
                                               juce::Colours::transparentBlack, 0.0f, 1.0f + 0.45f * H, false));
        g.fillRect(slot);
    }
    {
        juce::ColourGradient rim(alpha(juce::Colours::black, 0x66), 0.5f, 1.0f, alpha(juce::Colours::white, 0x8c),
                                 0.5f + W, 1.0f + H, false);
        rim.addColour(0.5, juce::Colours::transparentBlack);
        g.setGradientFill(rim);
        g.drawRoundedRectangle({1.0f, 1.5f, std::max(W - 1.0f, 0.0f), std::max(H - 1.0f, 0.0f)}, c - 0.5f, 1.0f);
    }

    const auto font = chip::labelFont();
    auto [area, dot] = layout(static_cast<float>(button.getWidth()), static_cast<float>(button.getHeight()),
                              font.getStringWidthFloat(text));
    const float y0 = H / 2.0f - 1.3f + (lit && down ? 1.0f : 0.0f);

    if (lit)
    {
        const float kw = std::max(W - 1.6f, 0.0f), kh = std::max(H - 3.2f, 0.0f), k = kh / 2.0f;
        const auto accent = kGoldMid.brighter(0.2f);
        juce::Rectangle<float> key;
        if (!down)
        {
            g.setColour(alpha(juce::Colours::black, 0x4c));
            g.fillRoundedRectangle({1.3f, 3.9f, kw, kh}, k);
            key = {1.3f, 2.6f, kw, kh};
            juce::ColourGradient fill(kGoldMid.brighter(0.55f), 0.0f, 2.6f, kGoldMid, 0.0f, 2.6f + kh, false);
            fill.addColour(0.45, accent);
            g.setGradientFill(fill);
        }
        else
        {
            key = {1.9f, 4.0f, std::max(kw - 1.2f, 0.0f), std::max(kh - 0.8f, 0.0f)};
            juce::ColourGradient fill(accent.darker(0.3f), 0.0f, 4.0f, kGoldMid.darker(0.25f), 0.0f, 4.0f + kh, false);
            fill.addColour(0.45, accent.darker(0.35f));
            g.setGradientFill(fill);
        }
        g.fillRoundedRectangle(key, k);
        if (!down)
        {
            juce::Graphics::ScopedSaveState saved(g);
            juce::Path clip;
            clip.addRoundedRectangle(key, k);
            g.reduceClipRegion(clip);
            g.setGradientFill(juce::ColourGradient(alpha(juce::Colours::white, 0x61), 0.0f, 2.6f,
                                                   juce::Colours::transparentWhite, 0.0f, 2.6f + 0.42f * kh, false));
            g.drawRoundedRectangle({1.8f, 3.1f, std::max(kw - 1.0f, 0.0f), std::max(kh - 1.0f, 0.0f)}, k - 0.5f, 1.0f);
        }
        g.setColour(alpha(juce::Colours::black, 0x73));
        g.drawRoundedRectangle({key.getX() + 0.25f, key.getY() + 0.25f, std::max(key.getWidth() - 0.5f, 0.0f),
                                std::max(key.getHeight() - 0.5f, 0.0f)},
                               k, 0.6f);
        if (down)
            area = area.translated(0.0f, 1.0f);
        if (dot)
        {
            g.setColour(alpha(kLite1, 0x47));
            g.fillRoundedRectangle({7.5f, y0 - 1.6f, 8.6f, 7.8f}, 3.9f);
            g.setGradientFill(
                juce::ColourGradient(kLite1.brighter(0.9f), 11.8f, y0 + 2.3f, kLite1, 11.8f + 2.3f, y0 + 2.3f, true));
            g.fillRoundedRectangle({9.5f, y0, 4.6f, 4.6f}, 2.3f);
        }
        g.setColour(juce::Colour(0xfffafaf7));
        chip::qcFit(text, font, area);
        tolvane::materials::fitted::draw(g, text, font, area, juce::Justification::centred);
        return;
    }

    if (down)
    {
        g.setColour(alpha(juce::Colours::black, 0x1a));
        g.fillRoundedRectangle({1.5f, 2.0f, std::max(W - 2.0f, 0.0f), std::max(H - 2.0f, 0.0f)}, H / 2.0f - 1.0f);
        area = area.translated(0.0f, 0.6f);
    }
    if (dot)
    {
        g.setColour(juce::Colour(0x8c3a3c42));
        g.fillRoundedRectangle({9.5f, y0, 4.6f, 4.6f}, 2.3f);
    }
    g.setFont(font);
    g.setColour(alpha(juce::Colours::white, 0xcc));
    chip::label(g, text, area.translated(0.0f, 0.7f));
    g.setColour(alpha(kGoldMid, 0xb8));
    chip::label(g, text, area);
}

} // namespace plenwick_ui
