#include "amp/tone3000/panel/T3KLayout.h"
#include "amp/tone3000/panel/T3KCatalogueView.h"
#include "amp/tone3000/panel/T3KDeletionView.h"
#include "amp/tone3000/panel/T3KOwnTonesView.h"
#include "amp/tone3000/panel/T3KPanel.h"
#include "amp/tone3000/panel/T3KSignInView.h"
#include "amp/tone3000/panel/T3KToneDetailView.h"

#include <algorithm>

namespace vantrel_ui
{

namespace
{
/** Each view's own layout step, in `T3KPanel::View` order. */
using LayoutStep = void (*)(T3KPanel&, juce::Rectangle<int>&, T3KLayout::FooterRow);
constexpr std::array<LayoutStep, 5> kLayoutSteps{&T3KSignInView::layout, &T3KOwnTonesView::layout,
                                                 &T3KCatalogueView::layout, &T3KToneDetailView::layout,
                                                 &T3KDeletionView::layout};
} // namespace

void T3KLayout::lay(T3KPanel& panel)
{
    const int w = panel.getWidth();
    const auto& rules = views[(size_t)panel.view];
    auto& list = panel.list;
    auto r = panel.getLocalBounds();

    const auto footerBand = r.removeFromBottom(frame.footer);
    const int f = footerBand.getHeight();
    const FooterRow footer{footerBand.getY() + frame.footerTop,
                           std::max(f - std::min(f, frame.footerPad) - frame.footerTrim, 0)};

    panel.poweredArea = r.removeFromBottom(frame.powered).toFloat();
    const auto status = r.removeFromBottom(frame.status);
    panel.statusArea = {frame.statusInset, status.getY(), std::max(w - 2 * frame.statusInset, 0), status.getHeight()};

    panel.search.setVisible(rules.search);
    list.setVisible(rules.list);
    for (auto* button :
         {&panel.mainButton, &panel.secondButton, &panel.doneButton, &panel.addAllButton, &panel.copyButton})
        button->setVisible(false);
    panel.addressField.setVisible(false);
    if (!rules.chips)
    {
        panel.chips.clear();
        panel.adjustableNoteArea = {};
    }

    kLayoutSteps[(size_t)panel.view](panel, r, footer);

    if (rules.toneList)
    {
        list.setRowHeight(T3KLayout::rows.tone);
        list.getViewport()->setSingleStepSizes(T3KLayout::rows.singleStep, T3KLayout::rows.tone);
        list.updateContent();
        list.setBounds(T3KLayout::rows.listX, r.getY(), std::max(w - 2 * T3KLayout::rows.listX, 0), r.getHeight());
    }
    if (rules.footer)
        placeFooter(panel, footer);

    if (list.isVisible())
        list.setSize(list.getWidth(), std::max(list.getHeight() - frame.listTrim, 0));

    // A failed list offers RETRY below its sentence, in the middle of the list.
    panel.retryArea = {};
    if (rules.toneList && panel.listFailed)
    {
        const auto b = list.getBounds().toFloat();
        panel.retryArea = juce::Rectangle<float>(std::min(b.getWidth(), T3KLayout::rows.retryWidth),
                                                 std::min(b.getHeight(), T3KLayout::rows.retryHeight))
                              .withCentre({b.getCentreX(), b.getCentreY() + T3KLayout::rows.retryBelow});
    }

    if (panel.view == T3KPanel::details)
        T3KToneDetailView::fitRows(panel);

    syncHits(panel);
}

void T3KLayout::placeFooter(T3KPanel& panel, FooterRow row)
{
    const int w = panel.getWidth();
    const int margin = frame.buttonMargin;
    if (panel.view == T3KPanel::details && panel.toneFits() && panel.models.size() >= 2)
    {
        const int third = w / 3;
        const int a = std::max(third - 2 * margin, 0);
        const int mw = std::min(a, frame.mainThree);
        panel.mainButton.setBounds(margin + (a - mw) / 2, row.y, mw, row.height);
        const int j = std::min(w - third, third);
        const int b = std::max(j - 2 * margin, 0);
        const int aw = std::min(b, frame.addAllThree);
        panel.addAllButton.setBounds(third + margin + (b - aw) / 2, row.y, aw, row.height);
        const int r = std::max(w - third - j - 2 * margin, 0);
        const int dw = std::min(r, frame.doneThree);
        panel.doneButton.setBounds(third + j + margin + (r - dw) / 2, row.y, dw, row.height);
        panel.addAllButton.setVisible(true);
    }
    else
    {
        const int half = w / 2;
        const int a = std::max(half - 2 * margin, 0);
        const int mw = std::min(a, frame.mainTwo);
        panel.mainButton.setBounds(margin + (a - mw) / 2, row.y, mw, row.height);
        const int b = std::max(w - half - 2 * margin, 0);
        const int dw = std::min(b, frame.doneTwo);
        panel.doneButton.setBounds(half + margin + (b - dw) / 2, row.y, dw, row.height);
    }
    panel.mainButton.setVisible(true);
    panel.doneButton.setVisible(true);
}

void T3KLayout::syncHits(T3KPanel& panel)
{
    std::vector<HitAreas::Spot> spots;
    auto* p = &panel;
    const auto view = panel.view;
    if (view == T3KPanel::mine && panel.signedIn())
    {
        spots.push_back({"SIGN OUT", panel.signOutArea, [p] { p->session->signOut(); }});
        spots.push_back({"DELETE TONE3000 ACCOUNT", panel.deleteArea, [p] { p->show(T3KPanel::deleteAccount); }});
    }
    if (view == T3KPanel::details)
    {
        spots.push_back({"BACK", panel.backArea, [p] { p->show(p->returnView); }});
        spots.push_back({"VIEW ON TONE3000", panel.linkArea, [p] { p->openLink(); }});
    }
    if (!panel.retryArea.isEmpty())
        spots.push_back({"RETRY", panel.retryArea, [p] { p->reloadList(); }});
    if (view == T3KPanel::mine || view == T3KPanel::browse)
        for (const auto& chip : panel.chips)
        {
            const auto key = chip.key;
            spots.push_back({chip.text, chip.bounds, [p, key] { p->pressChip(key); }});
        }
    panel.hitAreas.set(panel, spots);
}

} // namespace vantrel_ui
