#include "widgets/ChipToggle.h"
#include "framework/materials/FittedText.h"

#include "framework/cursor/WithHandCursor.h"

#include <algorithm>

namespace tolvane::widgets
{
namespace chip = tolvane::materials::chipdetail;

ChipToggle::ChipToggle(ChipToggleStyle s, const juce::String& name) : juce::Button(name), style(std::move(s))
{
    getProperties().set(kClickable, true);
}

bool ChipToggle::showsLens() const
{
    const auto textWidth = chip::labelFont().getStringWidthFloat(getButtonText());
    return chip::layout(getLocalBounds().toFloat(), textWidth).lens;
}

void ChipToggle::paintButton(juce::Graphics& g, bool, bool down)
{
    if (style.form == ChipToggleStyle::Form::chipButton)
    {
        // A transparent accent lets the lit chip take its palette's own lamp colour.
        materials::drawChipButton(g, getLocalBounds().toFloat(), getButtonText(), down, getToggleState(), -1.0f,
                                  style.palette, true, juce::Colours::transparentBlack);
        return;
    }

    const auto& p = style.palette;
    const auto W = static_cast<float>(getWidth());
    const auto H = static_cast<float>(getHeight());
    const float w = std::max(0.0f, W - 1.0f), h = std::max(0.0f, H - 2.0f);
    const bool on = getToggleState();
    const auto text = getButtonText();
    const auto alphas = ChipAlphas::of(p);

    const auto parts = chip::layout(getLocalBounds().toFloat(), chip::labelFont().getStringWidthFloat(text));
    chip::slot(g, parts.slot, p);
    auto textArea = parts.text;

    if (on)
    {
        chip::key(g, {1.3f, 2.6f, std::max(0.0f, w - 1.6f), std::max(0.0f, h - 3.2f)}, p, down);
        if (down)
            textArea.translate(0.0f, 1.0f);
    }
    else if (down)
    {
        g.setColour(juce::Colour(0x40000000));
        g.fillRoundedRectangle({1.5f, 2.0f, std::max(0.0f, w - 2.0f), std::max(0.0f, h - 2.0f)}, h / 2.0f - 1.0f);
        textArea.translate(0.0f, 0.6f);
    }

    if (parts.lens)
        chip::lens(g, {9.5f, H / 2.0f - 2.3f + (on && down ? 1.0f : 0.0f), 4.6f, 4.6f}, p, on);

    if (on)
    {
        const auto font = chip::labelFont();
        chip::qcFit(text, font, textArea);
        g.setColour(p.keyInk);
        tolvane::materials::fitted::draw(g, text, font, textArea, juce::Justification::centred);
    }
    else
    {
        g.setColour(juce::Colours::white.withAlpha(alphas.engraving));
        chip::label(g, text, textArea.translated(0.0f, 0.7f));
        g.setColour(p.engraveInk);
        chip::label(g, text, textArea);
    }
}

void ChipToggle::mouseUp(const juce::MouseEvent& e)
{
    const bool before = getToggleState();
    juce::Button::mouseUp(e);
    if (getToggleState() != before && onUserToggle != nullptr)
        onUserToggle();
}

void ChipToggle::handleCommandMessage(int commandId)
{
    const bool before = getToggleState();
    juce::Button::handleCommandMessage(commandId);
    if (getToggleState() != before && onUserToggle != nullptr)
        onUserToggle();
}

//==============================================================================
namespace
{
template <typename IsLit>
void paintRowOfLitSegments(juce::Graphics& g,
                           const DetailPaint& paint,
                           const juce::StringArray& items,
                           int count,
                           IsLit isLit,
                           int width,
                           int height)
{
    if (count < 1)
        return;
    const auto& p = paint.palette;
    const auto alphas = ChipAlphas::of(p);
    const auto H = static_cast<float>(height);
    const float w = std::max(0.0f, static_cast<float>(width) - 1.0f), h = std::max(0.0f, H - 2.0f);
    chip::slot(g, {0.5f, 1.0f, w, h}, p);

    const float s = w / static_cast<float>(count);
    const float L = std::min(16.0f, 0.34f * s);
    for (int i = 0; i < count; ++i)
    {
        const float x = static_cast<float>(i) * s + 0.5f;
        const bool lit = isLit(i);
        // Hairlines only between two unlit segments.
        if (i != 0 && !lit && !isLit(i - 1))
        {
            g.setColour(juce::Colours::black.withAlpha(alphas.dividerDark));
            g.drawLine(x, 5.0f, x, H - 5.0f, 0.8f);
            g.setColour(juce::Colours::white.withAlpha(alphas.dividerLight));
            g.drawLine(x + 0.8f, 5.0f, x + 0.8f, H - 5.0f, 0.6f);
        }
        if (lit)
            chip::key(g, {x + 0.8f, 2.6f, std::max(0.0f, s - 1.6f), std::max(0.0f, h - 3.2f)}, p, false);
        chip::lens(g, {x + s / 2.0f - L / 2.0f, H - 6.2f, L, 2.2f}, p, lit);

        const auto area =
            juce::Rectangle<float>{x, 1.5f, s, std::max(0.0f, h - 4.0f)}.reduced(kSegmentLabelMargin, 0.0f);
        const auto text = items[i];
        if (lit)
        {
            g.setColour(p.keyInk);
            chip::label(g, text, area);
        }
        else
        {
            g.setColour(juce::Colours::white.withAlpha(alphas.engraving));
            chip::label(g, text, area.translated(0.0f, 0.7f));
            g.setColour(p.engraveInk);
            chip::label(g, text, area);
        }
    }
}
} // namespace

void paintDetailRow(juce::Graphics& g,
                    const DetailPaint& paint,
                    const juce::StringArray& items,
                    int count,
                    int selected,
                    int width,
                    int height)
{
    paintRowOfLitSegments(g, paint, items, count, [selected](int i) { return i == selected; }, width, height);
}

void paintDetailRowLit(juce::Graphics& g,
                       const DetailPaint& paint,
                       const juce::StringArray& items,
                       int count,
                       unsigned litMask,
                       int width,
                       int height)
{
    const auto isLit = [litMask](int i) { return i >= 0 && i < 32 && ((litMask >> static_cast<unsigned>(i)) & 1u) != 0; };
    paintRowOfLitSegments(g, paint, items, count, isLit, width, height);
}

} // namespace tolvane::widgets
