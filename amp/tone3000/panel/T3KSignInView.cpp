#include "amp/tone3000/panel/T3KSignInView.h"
#include "amp/tone3000/panel/T3KLettering.h"
#include "amp/tone3000/panel/T3KPanel.h"

#include <algorithm>

namespace vantrel_ui
{

void T3KSignInView::layout(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow footer)
{
    layoutCard(panel, r, footer, true);
}

void T3KSignInView::layoutCard(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow footer, bool signIn)
{
    const auto& rules = T3KLayout::card;
    const int w = panel.getWidth();
    const bool narrow = w < T3KLayout::kNarrowBelow;
    const int contentW = std::max(w - 2 * rules.inset, 0);

    const auto logoBand = r.removeFromTop(rules.logoBand.of(narrow));
    const int logoW = std::min(contentW, rules.logoWidth.of(narrow));
    const int logoY = rules.logoTop.of(narrow);
    panel.logoArea = juce::Rectangle<int>(rules.inset + (contentW - logoW) / 2, logoBand.getY() + logoY, logoW,
                                          std::max(logoBand.getHeight() - logoY, 0))
                         .toFloat();
    const auto intro = r.removeFromTop(rules.intro.of(narrow));
    panel.introArea = {rules.introInsetX, intro.getY() + rules.introInsetY, std::max(w - 2 * rules.introInsetX, 0),
                       std::max(intro.getHeight() - 2 * rules.introInsetY, 0)};
    if (signIn)
    {
        const auto hint = r.removeFromTop(rules.hint.of(narrow));
        panel.hintArea = {rules.hintInsetX, hint.getY() + rules.hintInsetY, std::max(w - 2 * rules.hintInsetX, 0),
                          std::max(hint.getHeight() - 2 * rules.hintInsetY, 0)};
        // The address to open by hand takes the hint's place, COPY at its right.
        auto& session = panel.session.get();
        if (session.state == vantrel::t3k::Session::waiting && session.manualAddress.isNotEmpty())
        {
            auto row = panel.hintArea.withSizeKeepingCentre(panel.hintArea.getWidth(),
                                                            std::min(panel.hintArea.getHeight(), rules.addressHeight));
            panel.copyButton.setBounds(row.removeFromRight(std::min(row.getWidth(), rules.copyWidth)));
            row.removeFromRight(std::min(row.getWidth(), rules.copyGap));
            panel.addressField.setBounds(row);
            if (panel.addressField.getText() != session.manualAddress)
                panel.addressField.setText(session.manualAddress, false);
            panel.addressField.setVisible(true);
            panel.copyButton.setVisible(true);
        }
    }
    r.removeFromTop(rules.beforeButtons.of(narrow));
    const auto buttonBand = r.removeFromTop(rules.mainBand);
    const int mw = std::min(contentW, rules.mainWidth);
    panel.mainButton.setBounds(rules.inset + (contentW - mw) / 2,
                               buttonBand.getY() + (buttonBand.getHeight() - rules.mainHeight) / 2, mw,
                               rules.mainHeight);
    r.removeFromTop(rules.betweenButtons);
    const auto secondBand = r.removeFromTop(rules.secondBand);
    panel.secondButton.setBounds(rules.inset + (contentW - rules.secondWidth) / 2,
                                 secondBand.getY() + (secondBand.getHeight() - rules.secondHeight) / 2,
                                 rules.secondWidth, rules.secondHeight);
    panel.mainButton.setVisible(true);
    panel.secondButton.setVisible(true);
    if (signIn)
    {
        const int margin = T3KLayout::frame.buttonMargin;
        const int third = w / 3;
        const int inner = std::max(third - 2 * margin, 0);
        const int dw = std::min(inner, rules.doneWidth);
        panel.doneButton.setBounds((w - third) + margin + (inner - dw) / 2, footer.y, dw, footer.height);
        panel.doneButton.setVisible(true);
    }
}

void T3KSignInView::paintCard(T3KPanel& panel, juce::Graphics& g)
{
    const bool narrow = panel.getWidth() < T3KLayout::kNarrowBelow;
    if (panel.wordmark != nullptr)
        panel.wordmark->drawWithin(g, panel.logoArea, juce::RectanglePlacement::centred, 1.0f);
    g.setColour(col::bone);
    g.setFont(T3KLettering::sans(narrow ? 12.0f : 11.0f));
}

void T3KSignInView::paint(T3KPanel& panel, juce::Graphics& g)
{
    paintCard(panel, g);
    g.drawFittedText("Tolvane Effects has partnered with TONE3000 to give you access to a massive library of "
                     "Neural Amp Modeler (NAM) captures and IRs of real analog gear, created by a global "
                     "community of musicians.",
                     panel.introArea, juce::Justification::centred, 6, 1.0f);
    g.setColour(col::faint.brighter(0.45f));
    g.setFont(T3KLettering::sans(9.0f));
    if (!panel.addressField.isVisible())
        g.drawFittedText(panel.session->state == vantrel::t3k::Session::waiting
                             ? "Finish signing in in your browser, then come back here."
                             : "Browse, favorite and load captures without leaving the pedal. Sign in with your "
                               "email and a code; there is no password.",
                         panel.hintArea, juce::Justification::centred, 3, 1.0f);
}

} // namespace vantrel_ui
