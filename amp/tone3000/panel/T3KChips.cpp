#include "amp/tone3000/panel/T3KChips.h"
#include "amp/tone3000/panel/T3KLayout.h"
#include "amp/tone3000/panel/T3KLettering.h"
#include "amp/tone3000/panel/T3KPanel.h"

#include <algorithm>

namespace vantrel_ui
{

namespace
{
const char* const kAdjustableNote =
    "Captures with a working gain or tone control. Most captures are fixed at one setting.";
} // namespace

void T3KChips::layout(T3KPanel& panel, juce::Rectangle<int>& r)
{
    const auto& rules = T3KLayout::chips;
    const int w = panel.getWidth();
    const auto view = panel.view;
    auto& chips = panel.chips;
    chips.clear();
    panel.adjustableNoteArea = {};

    if (view == T3KPanel::mine)
    {
        chips.push_back({"down", "DOWNLOADED", {}});
        chips.push_back({"fav", juce::String::fromUTF8("\xe2\x98\x85 FAVORITES"), {}});
        chips.push_back({"created", "CREATED", {}});
    }
    else if (view == T3KPanel::browse && panel.ampMode)
    {
        chips.push_back({"all", "ALL", {}});
        chips.push_back({"amp", "AMP", {}});
        chips.push_back({"amp-cab", "AMP + CAB", {}});
        chips.push_back({"pedal", "PEDAL", {}});
        chips.push_back({"adjustable", "ADJUSTABLE", {}});
    }
    if (chips.empty())
        return;

    const auto font = T3KLettering::sans(8.0f, true);
    const float y0 = (float)r.getY();
    float x = rules.left, y = y0;
    for (auto& chip : chips)
    {
        const float width =
            (float)chip.text.length() * T3KLettering::kTracking + T3KLettering::glyphWidth(chip.text, font) + rules.pad;
        if (chip.key == "adjustable" && x > rules.left)
            x += rules.adjustableGap;
        if (x > rules.left && x + width > (float)w - rules.right)
        {
            y += rules.rowStep;
            x = rules.left;
        }
        chip.bounds = {x, y, width, rules.height};
        x += width + rules.gap;
    }
    r.removeFromTop((int)(y + rules.height - y0) + rules.after);

    if (view == T3KPanel::browse && panel.ampMode && panel.adjustable)
    {
        const int left = (int)rules.left, inner = w - (int)(rules.left + rules.right);
        const int h = T3KLettering::sans(9.5f).getStringWidthFloat(kAdjustableNote) > (float)inner ? rules.noteTwoLines
                                                                                                   : rules.noteOneLine;
        const auto note = r.removeFromTop(h);
        panel.adjustableNoteArea =
            juce::Rectangle<int>(left, note.getY(), std::max(inner, 0), note.getHeight()).toFloat();
        r.removeFromTop(rules.afterNote);
    }
}

void T3KChips::paint(T3KPanel& panel, juce::Graphics& g)
{
    const auto& accent = panel.accent;
    const auto font = T3KLettering::sans(8.0f, true);
    for (const auto& chip : panel.chips)
    {
        const auto b = chip.bounds;
        const bool isAdjustable = panel.view == T3KPanel::browse && chip.key == "adjustable";
        const bool selected = isAdjustable
                                  ? panel.adjustable
                                  : chip.key == (panel.view == T3KPanel::mine ? panel.mineChip : panel.gearChip);
        if (isAdjustable && b.getX() > 30.0f)
        {
            g.setColour(accent.mid.withAlpha((juce::uint8)0x59));
            g.fillRect(b.getX() - 10.0f, b.getY() + 3.0f, 1.0f, b.getHeight() - 6.0f);
        }
        const float corner = b.getHeight() / 2.0f;
        g.setColour(selected ? accent.dark.withAlpha((juce::uint8)0xe6) : T3KLettering::kSoftFill);
        g.fillRoundedRectangle(b, corner);
        g.setColour(selected ? accent.light.withAlpha((juce::uint8)0xff) : accent.mid.withAlpha(0.5f));
        g.drawRoundedRectangle(b.reduced(0.5f), corner, 1.0f);
        T3KLettering::spacedIn(g, chip.text, font, selected ? col::bone : col::label.withAlpha((juce::uint8)0xd9), b,
                               3.0f, T3KLettering::kTracking);
    }

    const auto& note = panel.adjustableNoteArea;
    if (note.getWidth() > 0.0f && note.getHeight() > 0.0f)
    {
        g.setColour(col::label.withAlpha((juce::uint8)0xe6));
        g.setFont(T3KLettering::sans(9.5f));
        g.drawFittedText(kAdjustableNote, note.toNearestInt(), juce::Justification::topLeft, 2, 1.0f);
    }
}

} // namespace vantrel_ui
