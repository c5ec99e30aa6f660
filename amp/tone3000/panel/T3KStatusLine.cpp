#include "amp/tone3000/panel/T3KStatusLine.h"
#include "amp/tone3000/panel/T3KLettering.h"
#include "amp/tone3000/panel/T3KPanel.h"

namespace vantrel_ui
{

void T3KStatusLine::paint(T3KPanel& panel, juce::Graphics& g)
{
    using L = T3KLettering;
    // Sentences may carry words from outside: one cleaned line each, so the status keeps to its two lines.
    if (panel.message.isNotEmpty())
    {
        g.setColour(L::kErrorInk);
        g.setFont(L::sans(8.5f));
        g.drawFittedText(::t3k::ui::displayText(panel.message, 160), panel.statusArea, juce::Justification::centred, 2,
                         0.0f);
    }
    else if (panel.note.isNotEmpty())
    {
        g.setColour(panel.accent.light);
        g.setFont(L::sans(9.5f, true));
        g.drawFittedText(::t3k::ui::displayText(panel.note, 160), panel.statusArea, juce::Justification::centred, 2,
                         0.0f);
    }
    else if (panel.view == T3KPanel::details && panel.toneFits() && !panel.models.empty())
    {
        g.setColour(col::label.withAlpha((juce::uint8)0xcc));
        g.setFont(L::sans(9.5f));
        g.drawFittedText("Click any capture to hear it. ADD keeps the one playing.", panel.statusArea,
                         juce::Justification::centred, 2, 0.0f);
    }

    L::spacedIn(g, "POWERED BY TONE3000", L::sans(6.5f, true), col::faint.brighter(0.35f), panel.poweredArea, 2.5f,
                1.5f);
}

} // namespace vantrel_ui
