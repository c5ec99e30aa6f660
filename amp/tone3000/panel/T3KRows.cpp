#include "amp/tone3000/panel/T3KRows.h"
#include "amp/tone3000/panel/T3KLettering.h"
#include "framework/fonts/Fonts.h"
#include "framework/light/Light.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vantrel_ui
{

namespace
{
std::unique_ptr<juce::AccessibilityHandler> pressHandler(juce::Component& c, std::function<void()> press)
{
    return std::make_unique<juce::AccessibilityHandler>(
        c, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, std::move(press)));
}
} // namespace

T3KPanel::ToneRow::ToneRow(T3KPanel& owner) : panel(owner) {}

void T3KPanel::ToneRow::bind(const ::t3k::ui::Tone& t)
{
    tone = t;
    picture = {};
    pictureAsked = false;
    setTitle(T3KLettering::titleOf(tone));
    setName(T3KLettering::titleOf(tone));
    repaint();
}

int T3KPanel::ToneRow::adjustableCount(int toneId)
{
    static const std::map<int, int> counts{{6010, 1},  {6320, 3},  {6321, 1},  {6339, 1},  {6340, 1},
                                           {6373, 1},  {6409, 2},  {33102, 2}, {33149, 2}, {39486, 3},
                                           {39499, 1}, {39500, 3}, {39501, 2}};
    const auto found = counts.find(toneId);
    return found == counts.end() ? 0 : found->second;
}

int T3KPanel::ToneRow::count() const
{
    if (panel.view == T3KPanel::browse && panel.ampMode && panel.adjustable)
        return adjustableCount(tone.id);
    int n = tone.modelsCount;
    const auto format = tone.format.toLowerCase();
    if (format == "ir")
    {
        const auto irs = tone.raw.getProperty("irs_count", {});
        if (!irs.isVoid() && ::t3k::ui::var_reader::num(tone.raw, "irs_count") >= 0.0)
            n = ::t3k::ui::var_reader::toCount(::t3k::ui::var_reader::num(tone.raw, "irs_count"));
    }
    if (format == "nam")
        n = tone.a2ModelsCount;
    return n;
}

void T3KPanel::ToneRow::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (isMouseOver(true))
    {
        g.setColour(juce::Colour(0x0effffff));
        g.fillRoundedRectangle(juce::Rectangle<int>(2, 2, std::max(w - 4, 0), std::max(h - 4, 0)).toFloat(), 7.0f);
    }

    if (!pictureAsked && !tone.images.isEmpty())
    {
        pictureAsked = true;
        juce::Component::SafePointer<ToneRow> self(this);
        const int asked = tone.id;
        panel.session->image(tone.images[0], 160,
                             [self, asked](juce::Image image)
                             {
                                 // A row rebound to another tone ignores the late picture of the earlier one.
                                 if (self == nullptr || self->tone.id != asked)
                                     return;
                                 self->picture = image;
                                 self->repaint();
                             });
    }

    const float e = (float)(h - 14);
    {
        juce::Graphics::ScopedSaveState state(g);
        const juce::Rectangle<float> square(6.0f, 7.0f, e, e);
        juce::Path clip;
        clip.addRoundedRectangle(square, 6.0f);
        g.reduceClipRegion(clip);
        g.setColour(juce::Colour(0x14ffffff));
        g.fillRect(square);
        if (picture.isValid())
        {
            g.setOpacity(1.0f);
            g.drawImage(picture, {6.0f, 7.0f, std::trunc(e), std::trunc(e)},
                        juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        }
    }
    g.setColour(juce::Colour(0xe0000000));
    g.fillRoundedRectangle(7.0f, e - 3.0f, 22.0f, 9.0f, 2.5f);
    if (panel.mark != nullptr)
        panel.mark->drawWithin(g, {9.0f, e - 2.0f, 18.0f, 7.0f}, juce::RectanglePlacement::centred, 1.0f);

    const int n = count();
    const juce::String countText(n);

    const float tx = e + 15.0f;
    const float limit = (float)w - 60.0f;
    const float tw = limit - 6.0f - tx;
    g.setColour(col::bone);
    g.setFont(tolvane::fonts::serif(12.5f));
    g.drawFittedText(T3KLettering::titleOf(tone), juce::Rectangle<float>(tx, 6.0f, tw, 16.0f).toNearestInt(),
                     juce::Justification::centredLeft, 1, 0.85f);

    T3KLettering::drawLeftSpaced(g, T3KLettering::gearAndFormatOf(tone), T3KLettering::sans(6.8f, true),
                                 panel.accent.light.withAlpha((juce::uint8)0xcc), tx, 31.0f, 1.2f, tw);

    const auto creator = tone.user.has_value() ? T3KLettering::nameOf(*tone.user) : juce::String();
    panel.drawAvatar(g, tone.user.has_value() ? tone.user->avatarUrl : juce::String(), creator,
                     {tx, (float)h - 20.0f, 12.0f, 12.0f});
    g.setColour(col::faint.brighter(0.45f));
    g.setFont(T3KLettering::sans(9.0f));
    g.drawText(creator, juce::Rectangle<float>(tx + 16.0f, (float)h - 22.0f, tw - 16.0f, 16.0f),
               juce::Justification::centredLeft, true);

    g.setColour(col::label.withAlpha((juce::uint8)0xe6));
    g.setFont(T3KLettering::sans(9.5f, true));
    g.drawText(countText, juce::Rectangle<float>((float)w - 68.0f, 10.0f, 60.0f, 14.0f),
               juce::Justification::centredRight, true);
    tolvane::light::drawSpaced(g, countText == "1" ? "CAPTURE" : "CAPTURES", T3KLettering::sans(6.2f, true),
                               col::faint.brighter(0.3f), (float)w - 30.0f, 34.0f, 1.1f);

    g.setColour(juce::Colour(0x14ffffff));
    g.drawLine(6.0f, (float)h - 0.5f, (float)w - 6.0f, (float)h - 0.5f, 1.0f);
}

void T3KPanel::ToneRow::press()
{
    panel.openTone(tone.id, panel.view);
}

void T3KPanel::ToneRow::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    press();
}

std::unique_ptr<juce::AccessibilityHandler> T3KPanel::ToneRow::createAccessibilityHandler()
{
    return pressHandler(*this, [this] { press(); });
}

T3KPanel::ModelRow::ModelRow(T3KPanel& owner) : panel(owner)
{
    setRepaintsOnMouseActivity(true); // the loading badge reads CANCEL under the pointer
}

void T3KPanel::ModelRow::bind(const ::t3k::ui::Model& m)
{
    model = m;
    setTitle(T3KLettering::titleOf(model));
    setName(T3KLettering::titleOf(model));
    repaint();
}

bool T3KPanel::ModelRow::playing() const
{
    const auto found = panel.inLibrary.find(model.id);
    const std::string entry = found == panel.inLibrary.end() ? std::string() : found->second;
    const auto previewId = panel.slotPreviewId();
    if (model.id != 0 && previewId != 0 && previewId == model.id)
        return true;
    if (entry.empty() || panel.slot < 0 || panel.slot >= (int)panel.processor.previews().size() ||
        !panel.processor.previews()[(size_t)panel.slot].path.empty())
        return false;
    for (const auto& name : panel.processor.slotNames())
        if (name.toStdString() == entry)
            return true;
    return false;
}

T3KPanel::ModelRow::Badge T3KPanel::ModelRow::badge() const
{
    if (!panel.toneFits())
        return {};
    const bool inLibrary = [&]
    {
        const auto found = panel.inLibrary.find(model.id);
        return found != panel.inLibrary.end() && !found->second.empty();
    }();
    if (playing())
        return {inLibrary ? "IN LIBRARY" : "PLAYING", true};
    if (panel.loadingModel(model.id))
        return {isMouseOver(true) ? "CANCEL" : "LOADING", false};
    if (inLibrary)
        return {"IN LIBRARY", false};
    return {"CLICK TO PLAY", false};
}

void T3KPanel::ModelRow::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<float> r(2.0f, 2.0f, (float)std::max(w - 4, 0), (float)std::max(h - 4, 0));
    const float cy = 2.0f + r.getHeight() / 2.0f;
    const bool isPlaying = playing();
    const bool fits = panel.toneFits();

    juce::Colour ink = col::bone;
    if (isPlaying)
    {
        g.setColour(panel.accent.dark.withAlpha((juce::uint8)0x8c));
        g.fillRoundedRectangle(r, 7.0f);
        ink = panel.accent.light;
    }
    else if (isMouseOver(true) && fits)
    {
        g.setColour(juce::Colour(0x0effffff));
        g.fillRoundedRectangle(r, 7.0f);
    }

    g.setColour(ink);
    g.setFont(tolvane::fonts::serif(12.5f));
    g.drawFittedText(T3KLettering::titleOf(model),
                     {12, 2, std::max(std::max(w - 2 - 12, 0) - 90, 0), (int)std::lround(r.getHeight())},
                     juce::Justification::centredLeft, 1, 0.85f);

    const auto b = badge();
    if (b.text.isEmpty())
        return;
    const auto font = T3KLettering::sans(6.5f, true);
    const float rx = (float)w - 12.0f;
    const float bw = bk::spacedWidth(b.text, font, 1.5f);
    const juce::Colour libraryInk(0xff7eaa84);
    const juce::Colour badgeInk = b.text == "IN LIBRARY" ? libraryInk
                                  : b.text == "PLAYING"  ? panel.accent.light
                                                         : col::faint.brighter(0.35f);
    tolvane::light::drawSpaced(g, b.text, font, badgeInk, rx - bw / 2.0f, cy + 2.5f, 1.5f);
    if (b.dot)
    {
        const float dx = rx - bw - 7.0f;
        const auto light = panel.accent.light;
        g.setGradientFill(juce::ColourGradient(light.withAlpha((juce::uint8)0x8c), dx, cy,
                                               light.withAlpha((juce::uint8)0), dx + 5.5f, cy, true));
        g.fillEllipse(dx - 5.5f, cy - 5.5f, 11.0f, 11.0f);
        g.setColour(light);
        g.fillEllipse(dx - 2.0f, cy - 2.0f, 4.0f, 4.0f);
    }
}

void T3KPanel::ModelRow::press()
{
    if (panel.previewPending != 0 && panel.previewPending == model.id)
        panel.cancelPreview();
    else if (panel.adding && panel.addingModel == model.id)
        panel.cancelAdding();
    else if (panel.toneFits())
        panel.previewModel(model.id);
}

void T3KPanel::ModelRow::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    press();
}

std::unique_ptr<juce::AccessibilityHandler> T3KPanel::ModelRow::createAccessibilityHandler()
{
    return pressHandler(*this, [this] { press(); });
}

//==================================================================================================================
// The list without rows

void T3KEmptyList::paint(T3KPanel& panel, juce::Graphics& g)
{
    if (!panel.tones.empty())
        return;
    juce::String text;
    if (panel.loading)
        text = "Loading...";
    else if (panel.listFailed)
    {
        // The failure is said in place of the empty-list text, with RETRY under it.
        const auto b = panel.list.getBounds();
        g.setColour(T3KLettering::kErrorInk);
        g.setFont(tolvane::fonts::serif(12.5f, juce::Font::italic));
        g.drawFittedText("The list did not load from TONE3000.",
                         {b.getX() + 20, b.getCentreY() - 30, std::max(b.getWidth() - 40, 0), 30},
                         juce::Justification::centred, 2, 0.0f);
        if (!panel.retryArea.isEmpty())
        {
            g.setColour(panel.accent.light);
            g.drawRoundedRectangle(panel.retryArea.reduced(0.5f), 10.0f, 1.0f);
            g.setFont(T3KLettering::sans(8.0f, true));
            g.drawText("RETRY", panel.retryArea, juce::Justification::centred, false);
        }
        return;
    }
    else if (panel.view == T3KPanel::mine)
    {
        if (panel.mineChip == "fav")
            text = "No favorites on TONE3000 yet.";
        else if (panel.mineChip == "created")
            text = "Nothing created on TONE3000 yet.";
        else
            text = panel.ampMode ? "No captures downloaded yet. BROWSE TONE3000 to find some."
                                 : "No cabinets downloaded yet. BROWSE TONE3000 to find some.";
    }
    else
        text = "Nothing matches.";

    const auto b = panel.list.getBounds();
    g.setColour(col::faint.brighter(0.25f));
    g.setFont(tolvane::fonts::serif(12.5f, juce::Font::italic));
    g.drawFittedText(text, {b.getX() + 20, b.getY(), std::max(b.getWidth() - 40, 0), b.getHeight()},
                     juce::Justification::centred, 3, 0.0f);
}

} // namespace vantrel_ui
