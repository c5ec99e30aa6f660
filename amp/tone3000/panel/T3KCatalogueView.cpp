#include "amp/tone3000/panel/T3KCatalogueView.h"
#include "amp/tone3000/panel/T3KChips.h"
#include "amp/tone3000/panel/T3KLettering.h"
#include "amp/tone3000/panel/T3KPanel.h"
#include "framework/light/Light.h"

#include <algorithm>

namespace vantrel_ui
{

void T3KCatalogueView::layout(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow)
{
    const auto& rules = T3KLayout::catalogue;
    const auto field = r.removeFromTop(rules.field);
    panel.search.setBounds(rules.inset, field.getY(), std::max(panel.getWidth() - 2 * rules.inset, 0),
                           field.getHeight());
    r.removeFromTop(rules.afterField);
    T3KChips::layout(panel, r);
    r.removeFromTop(rules.afterChips);
}

void T3KCatalogueView::paint(T3KPanel& panel, juce::Graphics& g)
{
    const auto& accent = panel.accent;
    const auto box = panel.search.getBounds().toFloat();
    g.setColour(T3KLettering::kSoftFill);
    g.fillRoundedRectangle(box, 8.0f);
    const bool focused = panel.search.hasKeyboardFocus(true);
    g.setColour(accent.mid.withAlpha((juce::uint8)(focused ? 0xe6 : 0x73)));
    g.drawRoundedRectangle(box.getX() + 0.5f, box.getY() + 0.5f, std::max(box.getWidth() - 1.0f, 0.0f),
                           std::max(box.getHeight() - 1.0f, 0.0f), 8.0f, 1.0f);
    const juce::Point<float> c(box.getX() + 11.0f, box.getY() + box.getHeight() / 2.0f - 1.0f);
    g.setColour(col::faint.brighter(0.4f));
    g.drawEllipse(c.x - 4.0f, c.y - 4.0f, 8.0f, 8.0f, 1.2f);
    g.drawLine(c.x + 3.0f, c.y + 3.0f, c.x + 6.0f, c.y + 6.0f, 1.4f);
    tolvane::light::drawSpaced(g, panel.search.getText().trim().isNotEmpty() ? "RESULTS" : "TRENDING",
                               T3KLettering::sans(7.5f, true), accent.mid.withAlpha((juce::uint8)0xcc),
                               (float)panel.list.getX() + 36.0f, (float)panel.list.getY() - 5.0f, 1.6f);
    T3KChips::paint(panel, g);
    T3KEmptyList::paint(panel, g);
}

} // namespace vantrel_ui
