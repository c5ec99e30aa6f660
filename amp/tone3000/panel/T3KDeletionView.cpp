#include "amp/tone3000/panel/T3KDeletionView.h"
#include "amp/tone3000/panel/T3KPanel.h"
#include "amp/tone3000/panel/T3KSignInView.h"

namespace vantrel_ui
{

void T3KDeletionView::layout(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow footer)
{
    T3KSignInView::layoutCard(panel, r, footer, false);
}

void T3KDeletionView::paint(T3KPanel& panel, juce::Graphics& g)
{
    T3KSignInView::paintCard(panel, g);
    g.drawFittedText("Your TONE3000 account belongs to TONE3000. To delete it and its data, email "
                     "TONE3000 support. You will be signed out here.",
                     panel.introArea, juce::Justification::centred, 6, 1.0f);
}

juce::String T3KDeletionView::mailAddress(const T3KPanel& panel)
{
    const auto& session = panel.session.get();
    const auto address = session.client != nullptr ? session.client->serviceSettings().supportEmail
                                                   : juce::String(::t3k::ui::ServiceSettings::kDefaultSupportEmail);
    return "mailto:" + address + "?subject=Delete%20my%20TONE3000%20account";
}

} // namespace vantrel_ui
