#include "amp/tone3000/panel/T3KToneDetailView.h"
#include "amp/tone3000/panel/T3KLettering.h"
#include "amp/tone3000/panel/T3KPanel.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"

#include <algorithm>

namespace vantrel_ui
{

void T3KToneDetailView::layout(T3KPanel& panel, juce::Rectangle<int>& r, T3KLayout::FooterRow)
{
    const auto& rules = T3KLayout::toneDetail;
    const int w = panel.getWidth();
    const bool narrow = w < T3KLayout::kNarrowBelow;
    auto& list = panel.list;

    const auto top = r.removeFromTop(rules.top);
    panel.backArea = juce::Rectangle<int>(rules.inset, top.getY(),
                                          std::max(std::min(w, rules.backWidth) - rules.inset, 0), top.getHeight())
                         .toFloat();
    const int a = std::min(w - std::min(w, rules.backWidth), rules.markWidth);
    panel.markArea = juce::Rectangle<int>(w - a + rules.markInset, rules.markTop, std::max(a - 2 * rules.markInset, 0),
                                          std::max(top.getHeight() - rules.markTrim, 0))
                         .toFloat();

    const bool pictures = panel.tone.has_value() && !panel.tone->images.isEmpty();
    const int remaining = r.getHeight();
    if (narrow)
    {
        const int rowHeight = T3KLayout::rows.model;
        const int t = std::max(w - 2 * rules.inset, 0);
        int k = 0;
        if (pictures)
        {
            const int n = (int)panel.models.size();
            if (n == 0)
                k = rules.picture;
            else
            {
                const int need = rowHeight * std::min(n, rules.rowsShown) + (n > rules.rowsShown ? rules.moreRows : 0);
                const int d = remaining - rules.fixedBelowPicture - need;
                k = d >= 0 ? rules.picture : rules.picture + std::max(d, -rules.pictureGive);
            }
        }
        const auto picture = r.removeFromTop(k);
        panel.pictureArea = juce::Rectangle<int>(rules.inset, picture.getY(), t, picture.getHeight()).toFloat();
        if (pictures)
            r.removeFromTop(rules.afterPictureNarrow);
        const auto title = r.removeFromTop(rules.title);
        panel.titleArea = juce::Rectangle<int>(rules.inset, title.getY(), t, title.getHeight()).toFloat();
        const auto link = r.removeFromTop(rules.linkNarrow);
        const int lw = std::min(t, rules.linkWidth);
        panel.linkArea = juce::Rectangle<int>(t + rules.inset - lw, link.getY(), lw, link.getHeight()).toFloat();
        r.removeFromTop(rules.afterLink);
        list.setBounds(rules.listX, r.getY(), t + 2 * rules.listX, r.getHeight());
    }
    else
    {
        const int half = w / 2;
        const int leftW = std::max(half - 2 * rules.inset, 0);
        auto left = r;
        const int p = pictures ? std::min(remaining / 2, rules.pictureWide) : 0;
        const auto picture = left.removeFromTop(p);
        panel.pictureArea = juce::Rectangle<int>(rules.inset, picture.getY(), leftW, picture.getHeight()).toFloat();
        if (pictures)
            left.removeFromTop(rules.afterPictureWide);
        panel.titleArea = juce::Rectangle<int>(rules.inset, left.getY(), leftW, left.getHeight()).toFloat();

        auto right = r;
        const int g = std::min(w - half, rules.columnGap);
        const int a0 = std::min(w - half - g, rules.linkWidth);
        const auto link = right.removeFromTop(rules.linkWide);
        panel.linkArea = juce::Rectangle<int>(w - a0 - rules.linkRight, link.getY(), a0, link.getHeight()).toFloat();
        right.removeFromTop(rules.afterLink);
        list.setBounds(half + g + rules.listX, right.getY(), std::max(w - half - g - 2 * rules.listX, 0),
                       right.getHeight());
    }
    list.setRowHeight(T3KLayout::rows.model);
    list.getViewport()->setSingleStepSizes(T3KLayout::rows.singleStep, T3KLayout::rows.model);
    list.updateContent();
}

void T3KToneDetailView::fitRows(T3KPanel& panel)
{
    const auto& rules = T3KLayout::rows;
    auto& list = panel.list;
    const int height = list.getHeight();
    const int n = (int)panel.models.size();
    if (n > 0 && height >= rules.model)
    {
        const int rows = height / rules.model;
        if (rows < n && height - rules.model * rows <= rules.nearBottom &&
            (height - rules.peek) / rows >= rules.shortest)
            list.setRowHeight((height - rules.peek) / rows);
    }
}

void T3KToneDetailView::paint(T3KPanel& panel, juce::Graphics& g)
{
    using L = T3KLettering;
    const bool narrow = panel.getWidth() < T3KLayout::kNarrowBelow;
    const auto& accent = panel.accent;
    const auto& pictureArea = panel.pictureArea;
    const auto& tonePicture = panel.tonePicture;
    L::spacedIn(
        g, juce::String::fromUTF8("\xe2\x80\xb9  ") + (panel.returnView == T3KPanel::browse ? "BROWSE" : "MY TONE3000"),
        L::sans(7.5f, true), accent.light.withAlpha((juce::uint8)0xd9), panel.backArea, 3.0f, L::kTracking);
    if (panel.mark != nullptr)
        panel.mark->drawWithin(g, panel.markArea, juce::RectanglePlacement::xRight | juce::RectanglePlacement::yMid,
                               1.0f);

    const auto lb = panel.list.getBounds();
    if (panel.tone.has_value())
    {
        const auto& tone = *panel.tone;
        // The picture.
        if (tonePicture.isValid())
        {
            juce::Graphics::ScopedSaveState state(g);
            juce::Path clip;
            clip.addRoundedRectangle(pictureArea, 8.0f);
            g.reduceClipRegion(clip);
            g.setColour(juce::Colours::black);
            g.fillRect(pictureArea);
            const auto area = pictureArea.toNearestInt().toFloat();
            const float pictureAspect =
                (float)tonePicture.getWidth() / (float)(tonePicture.getHeight() == 0 ? 1 : tonePicture.getHeight());
            const float areaAspect = area.getWidth() / (area.getHeight() <= 1.0f ? 1.0f : area.getHeight());
            if (pictureAspect >= 0.6f * areaAspect)
            {
                g.setOpacity(1.0f);
                g.drawImage(tonePicture, area,
                            juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
            }
            else
            {
                g.setOpacity(0.28f);
                g.drawImage(tonePicture, area,
                            juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
                g.setOpacity(1.0f);
                const auto fitted = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                                        .appliedTo(tonePicture.getBounds().toFloat(), area);
                g.drawImage(tonePicture, fitted, juce::RectanglePlacement::stretchToFit);
                const float e = std::min(0.12f * fitted.getWidth(), 16.0f);
                const juce::Colour dark(0xb0000000);
                g.setGradientFill(juce::ColourGradient(dark.withAlpha(0.0f), fitted.getX() + e, fitted.getY(), dark,
                                                       fitted.getX(), fitted.getY(), false));
                g.fillRect(fitted.getX(), fitted.getY(), e, fitted.getHeight());
                g.setGradientFill(juce::ColourGradient(dark.withAlpha(0.0f), fitted.getRight() - e, fitted.getY(), dark,
                                                       fitted.getRight(), fitted.getY(), false));
                g.fillRect(fitted.getRight() - e, fitted.getY(), e, fitted.getHeight());
            }
        }
        else
        {
            g.setColour(L::kSoftFill);
            g.fillRoundedRectangle(pictureArea, 8.0f);
        }

        // Title, meta line, creator and description.
        const auto& titleArea = panel.titleArea;
        float x = titleArea.getX(), y = titleArea.getY(), tw = titleArea.getWidth(), th = titleArea.getHeight();
        const float line = std::min(th, 20.0f);
        g.setColour(col::bone);
        g.setFont(tolvane::fonts::serif(narrow ? 15.5f : 14.5f));
        g.drawFittedText(L::titleOf(tone), juce::Rectangle<float>(x, y, tw, line).toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.8f);
        y += line;
        th -= line;

        const int n = (int)panel.models.size();
        auto meta = L::gearAndFormatOf(tone) + "  .  " + juce::String(n) + (n == 1 ? " CAPTURE" : " CAPTURES");
        const auto licence = tone.raw.getProperty("license", {});
        if (licence.isString() && licence.toString().isNotEmpty())
            meta += "  .  " + L::licenceBadge(::t3k::ui::displayText(licence.toString(), L::kWordChars));
        L::drawLeftSpaced(g, meta, L::sans(7.0f, true), accent.light.withAlpha((juce::uint8)0xd9), x, y + 9.0f, 1.3f,
                          tw);
        const float metaLine = std::min(th, 14.0f);
        y += metaLine;
        th -= metaLine;

        const float line2 = std::min(th, 20.0f);
        const auto creator = tone.user.has_value() ? L::nameOf(*tone.user) : juce::String();
        const auto creatorUrl = tone.user.has_value() ? tone.user->avatarUrl : juce::String();
        const float side = std::min(tw, 17.0f);
        panel.drawAvatar(g, creatorUrl, creator, {x + (side - 17.0f) / 2.0f, y + (line2 - 17.0f) / 2.0f, 17.0f, 17.0f});
        g.setColour(col::label.withAlpha((juce::uint8)0xcc));
        g.setFont(L::sans(9.5f));
        g.drawText(creator, juce::Rectangle<float>(x + side + 6.0f, y, std::max(tw - side - 6.0f, 0.0f), line2),
                   juce::Justification::centredLeft, true);

        const auto description = ::t3k::ui::displayText(tone.description, L::kDescriptionChars);
        g.setColour(col::faint.brighter(0.5f));
        g.setFont(L::sans(9.0f));
        g.drawFittedText(description, juce::Rectangle<float>(x, y + line2, tw, th - line2).toNearestInt(),
                         juce::Justification::topLeft, 2, 0.9f);

        L::drawLeftSpaced(g, "CAPTURES IN THIS TONE", L::sans(7.0f, true), accent.mid.withAlpha((juce::uint8)0xcc),
                          (float)lb.getX() + 6.0f, panel.linkArea.getCentreY() + 2.5f, 1.5f, 200.0f);
        L::spacedIn(g, juce::String::fromUTF8("VIEW ON TONE3000 \xe2\x86\x97"), L::sans(7.0f, true),
                    col::faint.brighter(0.5f), panel.linkArea, 2.5f, 1.3f);
    }

    if (panel.models.empty())
    {
        g.setColour(col::faint.brighter(0.25f));
        g.setFont(tolvane::fonts::serif(12.0f, juce::Font::italic));
        g.drawFittedText(panel.loading ? "Loading..." : "No captures this pedal can play in this tone.",
                         {lb.getX() + 10, lb.getY(), std::max(lb.getWidth() - 20, 0), lb.getHeight()},
                         juce::Justification::centred, 2, 0.0f);
    }
}

} // namespace vantrel_ui
