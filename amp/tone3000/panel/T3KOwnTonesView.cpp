#include "amp/tone3000/panel/T3KOwnTonesView.h"
#include "amp/tone3000/panel/T3KChips.h"
#include "amp/tone3000/panel/T3KLettering.h"
#include "amp/tone3000/panel/T3KPanel.h"
#include "framework/fonts/Fonts.h"

#include <algorithm>

namespace vantrel_ui
{

void T3KOwnTonesView::layout(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow)
{
    const auto& rules = T3KLayout::ownTones;
    const int w = panel.getWidth();
    const int inner = w - 2 * rules.inset;
    r.removeFromTop(rules.top);
    const auto user = r.removeFromTop(rules.user);
    panel.userArea = {rules.inset, user.getY(), std::max(inner, 0), user.getHeight()};
    const int sw = std::max(std::min(inner, rules.signOutWidth), 0);
    panel.signOutArea = juce::Rectangle<int>(rules.inset + inner - sw, user.getY(), sw, user.getHeight()).toFloat();
    const auto strip = r.removeFromTop(rules.deleteStrip);
    const auto font = T3KLettering::sans(7.5f, true);
    const float right = panel.signOutArea.getCentreX() + T3KLettering::spacedWidth("SIGN OUT", font) / 2.0f;
    const float dw = T3KLettering::spacedWidth("DELETE TONE3000 ACCOUNT", font) + (float)rules.deletePad;
    panel.deleteArea = {right + (float)rules.deleteOverhang - dw, (float)strip.getY(), dw, (float)strip.getHeight()};
    T3KChips::layout(panel, r);
}

void T3KOwnTonesView::paint(T3KPanel& panel, juce::Graphics& g)
{
    const auto ua = panel.userArea.toFloat();
    const float side = std::min(ua.getWidth(), ua.getHeight());
    juce::String name = "Signed in", address;
    if (panel.session->user.has_value())
    {
        name = T3KLettering::nameOf(*panel.session->user);
        address = panel.session->user->avatarUrl;
    }
    panel.drawAvatar(
        g, address, name,
        {ua.getX() + 2.0f, ua.getY() + 2.0f, std::max(side - 4.0f, 0.0f), std::max(ua.getHeight() - 4.0f, 0.0f)});
    g.setColour(col::bone);
    g.setFont(tolvane::fonts::serif(13.5f));
    g.drawText(name,
               juce::Rectangle<float>(ua.getX() + side + 8.0f, ua.getY(),
                                      std::max(std::max(ua.getWidth() - side - 8.0f, 0.0f) - 70.0f, 0.0f),
                                      ua.getHeight()),
               juce::Justification::centredLeft, true);
    const auto font = T3KLettering::sans(7.5f, true);
    const auto ink = col::faint.brighter(0.4f);
    T3KLettering::spacedIn(g, "SIGN OUT", font, ink, panel.signOutArea, 3.0f, T3KLettering::kTracking);
    T3KLettering::spacedIn(g, "DELETE TONE3000 ACCOUNT", font, ink, panel.deleteArea, 3.0f, T3KLettering::kTracking);
    T3KChips::paint(panel, g);
    T3KEmptyList::paint(panel, g);
}

} // namespace vantrel_ui
